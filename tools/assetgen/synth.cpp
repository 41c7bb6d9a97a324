/*
 * Renders sounds sample by sample into a buffer of doubles at kRate. add_tone and add_noise each
 * write one voice into an existing Buf, usually one made by silence, and mix lays whole buffers
 * over one another. Phase, glide, envelope and filter state live only inside each call, so voices
 * simply add up in any order. finish comes last, fading the ends and scaling the sum into int16
 * samples, which measure reads back as dBFS.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace assetgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The step correction that keeps a wave's jumps from folding back into
// audible aliases (a polynomial band-limited step); dt is one sample's phase.
double blep(double t, double dt) {
  // Two quadratic pieces, each one sample wide, on either side of the wrap: after it the value
  // climbs from -1 to 0, before it from 0 to 1, elsewhere 0.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

double osc(Wave w, double phase, double duty, double dt) {
  const double p = phase - std::floor(phase);
  switch (w) {
    case Wave::sine:
      return std::sin(2 * kPi * p);
    case Wave::square: {
      double v = p < duty ? 1.0 : -1.0;
      v += blep(p, dt);
      // The phase measured from the falling edge at duty, wrapped into [0, 1), so the same
      // correction smooths that edge with the opposite sign.
      const double q = p - duty + (p < duty ? 1 : 0);
      v -= blep(q, dt);
      return v;
    }
    case Wave::triangle:
      return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
    case Wave::saw:
      return 2 * p - 1 - blep(p, dt);
  }
  return 0;
}

// Equal ratios in equal times: 1800 to 380 Hz at x = 0.5 gives 1800 * sqrt(380 / 1800), about 827
// Hz.
double glide(double a, double b, double x) { return b <= 0 ? a : a * std::pow(b / a, x); }

// With wrap, an index at or past the end folds back by modulo; without it, it is dropped, and
// negative indices are always dropped.
void add_at(Buf& b, long i, double v, bool wrap) {
  const long n = static_cast<long>(b.size());
  if (i >= n) {
    if (!wrap) return;
    i %= n;
  }
  if (i >= 0) b[static_cast<size_t>(i)] += v;
}

// The cutoff is held at 45% of the rate, 9922.5 Hz; 4000 Hz gives a coefficient of about 0.68.
double lp_coef(double fc) { return 1.0 - std::exp(-2 * kPi * std::min(fc, kRate * 0.45) / kRate); }

}  // namespace

double env_at(const Env& e, double t, double dur) {
  if (t < 0 || t >= dur) return 0;
  double a = 1;
  if (e.attack > 0 && t < e.attack) a = t / e.attack;
  if (e.decay > 0) {
    const double td = std::max(0.0, t - e.attack);
    a *= e.sustain + (1 - e.sustain) * std::exp(-td / e.decay);
  }
  if (e.release > 0 && t > dur - e.release) a *= std::max(0.0, (dur - t) / e.release);
  return a;
}

void add_tone(Buf& b, double start, double dur, const Tone& t, bool wrap) {
  const long s0 = std::lround(start * kRate);
  const long n = std::lround(dur * kRate);
  // Phase is accumulated rather than computed from time, so glides and vibrato change the pitch
  // without jumps in the wave.
  double phase = 0;
  for (long i = 0; i < n; ++i) {
    const double tt = static_cast<double>(i) / kRate;
    double f = glide(t.f0, t.f1, static_cast<double>(i) / std::max(1L, n));
    if (t.vibrato > 0) f *= std::pow(2.0, t.vibrato / 12 * std::sin(2 * kPi * t.vibrato_rate * tt));
    double a = t.amp * env_at(t.env, tt, dur);
    // Tremolo swings the gain between 1 and 1 - tremolo; at 0.5 it dips to half.
    if (t.tremolo > 0) a *= 1 - t.tremolo * 0.5 * (1 + std::sin(2 * kPi * t.tremolo_rate * tt));
    add_at(b, s0 + i, a * osc(t.wave, phase, t.duty, std::min(0.5, f / kRate)), wrap);
    phase += f / kRate;
  }
}

void add_noise(Buf& b, double start, double dur, const Noise& nz, bool wrap) {
  // A new generator from the seed on each call, so the same Noise gives the same samples on every
  // run.
  Rng rng(nz.seed);
  const long s0 = std::lround(start * kRate);
  const long n = std::lround(dur * kRate);
  double l1 = 0, l2 = 0, hp_prev_in = 0, hp_out = 0;
  const double hp_a = nz.highpass > 0 ? std::exp(-2 * kPi * nz.highpass / kRate) : 0;
  for (long i = 0; i < n; ++i) {
    const double tt = static_cast<double>(i) / kRate;
    const double fc = glide(nz.cutoff0, nz.cutoff1, static_cast<double>(i) / std::max(1L, n));
    const double k = lp_coef(fc);
    double x = rng.next();
    if (nz.highpass > 0) {
      hp_out = hp_a * (hp_out + x - hp_prev_in);
      hp_prev_in = x;
      x = hp_out;
    }
    // Two one-pole low-pass stages in series give a steeper slope than one; both follow the
    // gliding cutoff.
    l1 += k * (x - l1);
    l2 += k * (l1 - l2);
    add_at(b, s0 + i, nz.amp * env_at(nz.env, tt, dur) * l2, wrap);
  }
}

Buf silence(double seconds) { return Buf(static_cast<size_t>(std::lround(seconds * kRate)), 0.0); }

void mix(Buf& dst, const Buf& src, double start, double gain) {
  const long s0 = std::lround(start * kRate);
  for (size_t i = 0; i < src.size(); ++i) add_at(dst, s0 + static_cast<long>(i), gain * src[i], false);
}

Level measure(const std::vector<int16_t>& s) {
  Level l;
  l.seconds = static_cast<double>(s.size()) / kRate;
  double peak = 0, sum = 0;
  for (int16_t v : s) {
    peak = std::max(peak, std::abs(static_cast<double>(v)));
    sum += static_cast<double>(v) * v;
  }
  if (peak > 0) l.peak_db = 20 * std::log10(peak / 32768.0);
  if (sum > 0) l.rms_db = 20 * std::log10(std::sqrt(sum / s.size()) / 32768.0);
  return l;
}

std::vector<int16_t> finish(Buf b, double rms_db, double peak_db, double fade_in, double fade_out) {
  const size_t n = b.size();
  // A fade in lasts at least 3 ms, so that no sound starts with a click.
  const double in = fade_in > 0 ? std::max(fade_in, 0.003) : 0;
  const size_t fi = std::min(n, static_cast<size_t>(std::lround(in * kRate)));
  const size_t fo = std::min(n, static_cast<size_t>(std::lround(fade_out * kRate)));
  // Raised-cosine fades: the first and last samples become 0, and a fade of 0 samples skips its
  // loop.
  for (size_t i = 0; i < fi; ++i) b[i] *= 0.5 - 0.5 * std::cos(kPi * i / fi);
  for (size_t i = 0; i < fo; ++i) b[n - 1 - i] *= 0.5 - 0.5 * std::cos(kPi * i / fo);
  double peak = 0, sum = 0;
  for (double v : b) {
    peak = std::max(peak, std::abs(v));
    sum += v * v;
  }
  if (peak <= 0) throw std::runtime_error("silent sound");
  const double rms = std::sqrt(sum / n);
  // The smaller gain wins: with rms_db -14, peak_db -1.5, an RMS of 0.1 and a peak of 0.9, the RMS
  // gain 1.995 would overshoot the peak limit, so 0.935 is used.
  const double gain = std::min(std::pow(10.0, rms_db / 20) / rms, std::pow(10.0, peak_db / 20) / peak);
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<int16_t>(std::clamp(std::lround(b[i] * gain * 32767.0), -32767L, 32767L));
  return out;
}

double note_hz(const std::string& name) {
  static const int semis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw std::runtime_error("bad note " + name);
  int semi = semis[name[0] - 'A'];
  size_t i = 1;
  if (name[i] == '#') {
    ++semi;
    ++i;
  } else if (name[i] == 'b') {
    --semi;
    ++i;
  }
  const int octave = std::stoi(name.substr(i));
  // MIDI number with C-1 as 0: A4 is 69 and gives 440 Hz; C6 is 84, about 1046.5 Hz.
  const int midi = 12 * (octave + 1) + semi;
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

}  // namespace assetgen
