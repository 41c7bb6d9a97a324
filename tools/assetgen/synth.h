// A small synthesizer for the game's sounds: oscillators, noise from a fixed
// seed, envelopes, one-pole filters, and the finishing of a buffer into
// 16-bit samples (fades, level). Time is in seconds, at 22050 samples a second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

inline constexpr int kRate = 22050;

using Buf = std::vector<double>;

// A fixed-seed generator: the same sequence on every run.
class Rng {
 public:
  explicit Rng(uint32_t seed) : s_(seed) {}
  // A value in [-1, 1).
  double next() {
    s_ = s_ * 1664525u + 1013904223u;
    return (s_ >> 8) / 8388608.0 - 1.0;
  }

 private:
  uint32_t s_;
};

enum class Wave { sine, square, triangle, saw };

// Amplitude over a note: linear attack, then from 1 an exponential decay of
// time constant `decay` (0: none) toward `sustain`, and a linear release over
// the last `release` seconds of the note.
struct Env {
  double attack = 0.005;
  double decay = 0;
  double sustain = 1;
  double release = 0.02;
};
double env_at(const Env& e, double t, double dur);

struct Tone {
  Wave wave = Wave::square;
  double f0 = 440, f1 = 0;  // frequency glides exponentially from f0 to f1 (0: steady)
  double duty = 0.5;        // square waves
  double amp = 0.5;
  Env env;
  double vibrato = 0;       // depth in semitones
  double vibrato_rate = 5;  // Hz
  double tremolo = 0;       // depth 0..1
  double tremolo_rate = 8;  // Hz
};
// Adds a tone from `start` for `dur` seconds. With `wrap`, samples past the
// end of the buffer are added at its beginning (for loops).
void add_tone(Buf& b, double start, double dur, const Tone& t, bool wrap = false);

struct Noise {
  double amp = 0.5;
  double cutoff0 = 4000, cutoff1 = 0;  // low-pass cutoff glides from cutoff0 to cutoff1 (0: steady)
  double highpass = 0;                 // high-pass cutoff (0: none)
  Env env;
  uint32_t seed = 1;
};
void add_noise(Buf& b, double start, double dur, const Noise& n, bool wrap = false);

Buf silence(double seconds);
// Mixes `src` into `dst` from `start` seconds, scaled.
void mix(Buf& dst, const Buf& src, double start, double gain = 1.0);

// Levels of finished samples.
struct Level {
  double seconds = 0;
  double peak_db = -200;
  double rms_db = -200;
};
Level measure(const std::vector<int16_t>& s);

// Finishes a sound: fades of `fade_in` (at least 3 ms) and `fade_out` seconds
// (0: none) at its ends, then a gain that brings its RMS to `rms_db`
// dBFS unless that would lift its peak above `peak_db` dBFS.
std::vector<int16_t> finish(Buf b, double rms_db, double peak_db, double fade_in, double fade_out);

// Frequency of a note name such as "A4", "C#5", "Bb3" (A4 = 440 Hz).
double note_hz(const std::string& name);

}  // namespace assetgen
