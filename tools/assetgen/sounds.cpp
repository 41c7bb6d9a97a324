#include "sounds.h"

#include <cmath>
#include <iterator>
#include <string_view>

#include "game/state/assets.h"
#include "synth.h"
#include "tunes.h"

namespace assetgen {
namespace {

// Levels: the effects stand out, the music sits well under them.
constexpr double kPeak = -1.5;   // dBFS, every sound
constexpr double kLoud = -11;    // explosions and stings
constexpr double kEffect = -14;  // lasers, blips, tones
constexpr double kSoft = -18;    // chimes and beeps
constexpr double kMusic = -24;   // the looping music

// A laser: a pulse falling fast in pitch.
Buf laser(double dur, double f0, double f1, double duty, uint32_t seed) {
  Buf b = silence(dur);
  add_tone(b, 0, dur, {Wave::square, f0, f1, duty, 0.6, {0.002, dur / 3, 0, 0.02}});
  add_tone(b, 0, dur, {Wave::square, f0 * 1.5, f1 * 1.5, 0.5, 0.15, {0.002, dur / 4, 0, 0.02}});
  add_noise(b, 0, 0.03, {0.2, 8000, 0, 2000, {0.001, 0.01, 0, 0.01}, seed});
  return b;
}

// An explosion: a noise burst whose low-pass closes, over a falling rumble.
Buf explosion(double dur, double bright, double dark, double rumble, uint32_t seed) {
  Buf b = silence(dur);
  add_noise(b, 0, dur, {0.9, bright, dark, 0, {0.003, dur / 4, 0, dur / 3}, seed});
  add_noise(b, 0, dur * 0.3, {0.4, bright * 1.5, bright / 2, 500, {0.001, dur / 12, 0, 0.02}, seed + 1});
  if (rumble > 0)
    add_tone(b, 0, dur, {Wave::sine, rumble, rumble / 2.5, 0.5, 0.5, {0.005, dur / 3, 0, dur / 3}});
  return b;
}

Buf player_fire() { return laser(0.16, 1800, 380, 0.25, 11); }
Buf shot2() { return laser(0.2, 1300, 260, 0.125, 12); }

Buf missed() {
  // A shot glancing off armour: a short metallic ping.
  Buf b = silence(0.32);
  const double partials[4][2] = {{1250, 0.5}, {2710, 0.3}, {3950, 0.2}, {5300, 0.1}};
  for (const auto& p : partials)
    add_tone(b, 0, 0.32, {Wave::sine, p[0], p[0] * 0.97, 0.5, p[1], {0.001, 0.06, 0, 0.05}});
  add_noise(b, 0, 0.025, {0.3, 9000, 0, 3000, {0.001, 0.006, 0, 0.01}, 21});
  return b;
}

Buf player_explosion() {
  Buf b = explosion(1.4, 5000, 180, 70, 31);
  add_noise(b, 0.18, 0.9, {0.5, 2500, 150, 0, {0.01, 0.25, 0, 0.3}, 33});
  return b;
}

Buf alien_explosion() {
  Buf b = explosion(0.45, 7000, 700, 0, 41);
  add_tone(b, 0, 0.25, {Wave::square, 420, 70, 0.5, 0.25, {0.001, 0.08, 0, 0.04}});
  return b;
}

Buf boss_explosion() {
  // Three blasts one after the other over a long deep rumble.
  Buf b = silence(3.0);
  mix(b, explosion(1.6, 5500, 150, 0, 51), 0.0, 1.0);
  mix(b, explosion(1.4, 4500, 150, 0, 52), 0.35, 0.8);
  mix(b, explosion(1.8, 3500, 100, 0, 53), 0.8, 0.9);
  add_tone(b, 0, 3.0, {Wave::sine, 62, 28, 0.5, 0.6, {0.01, 1.0, 0, 0.8}});
  return b;
}

Buf takeoff() {
  // Engines: a rumble that opens up and a rising whine, about the take-off's length.
  const double dur = 2.7;
  Buf b = silence(dur);
  add_noise(b, 0, dur, {0.8, 180, 3000, 0, {0.5, 0, 1, 0.5}, 61});
  add_tone(b, 0, dur, {Wave::saw, 70, 420, 0.5, 0.15, {0.6, 0, 1, 0.5}});
  add_tone(b, 0.8, dur - 0.8, {Wave::triangle, 300, 1400, 0.5, 0.12, {0.5, 0, 1, 0.4}});
  return b;
}

// A burst of `n` quick blips.
Buf blips(int n, double gap, double f0, double f1) {
  Buf b = silence(gap * (n - 1) + 0.1);
  for (int i = 0; i < n; ++i) {
    const double f = f0 * std::pow(1.06, i % 3);
    add_tone(b, i * gap, 0.09, {Wave::square, f, f1, 0.5, 0.5, {0.002, 0.03, 0, 0.02}});
  }
  return b;
}

Buf bonus() {
  // The saucer sets off: a warbling tone that climbs.
  Buf b = silence(0.9);
  add_tone(b, 0, 0.9, {Wave::square, 300, 1500, 0.5, 0.5, {0.01, 0, 1, 0.12}, 0.6, 14});
  add_tone(b, 0, 0.9, {Wave::sine, 600, 3000, 0.5, 0.2, {0.01, 0, 1, 0.12}, 0.6, 14});
  return b;
}

Buf beep() {
  Buf b = silence(0.24);
  add_tone(b, 0, 0.24, {Wave::square, 988, 0, 0.5, 0.4, {0.003, 0.12, 0.3, 0.04}});
  add_tone(b, 0, 0.24, {Wave::sine, 1976, 0, 0.5, 0.2, {0.003, 0.06, 0, 0.04}});
  return b;
}

Buf landed() {
  // A soft chime: three bell tones, one after the other.
  Buf b = silence(1.6);
  const char* notes[3] = {"C6", "E6", "G6"};
  for (int i = 0; i < 3; ++i) {
    const double f = note_hz(notes[i]);
    add_tone(b, i * 0.12, 1.6 - i * 0.12, {Wave::sine, f, 0, 0.5, 0.4, {0.004, 0.4, 0, 0.3}});
    add_tone(b, i * 0.12, 0.8, {Wave::sine, f * 2.76, 0, 0.5, 0.08, {0.002, 0.1, 0, 0.2}});
  }
  return b;
}

// A tense sting: a dissonant cluster that trembles and swells, and a siren line.
Buf anxiety(const char* a, const char* b2, const char* c, double siren0, double siren1, double trem) {
  const double dur = 2.6;
  Buf b = silence(dur);
  for (const char* n : {a, b2, c})
    add_tone(b, 0, dur, {Wave::saw, note_hz(n), 0, 0.5, 0.22, {0.6, 0, 1, 0.7}, 0, 5, 0.5, trem});
  add_tone(b, 0.3, dur - 0.3, {Wave::square, siren0, siren1, 0.3, 0.12, {0.8, 0, 1, 0.6}, 0.3, 7});
  add_noise(b, 0, dur, {0.3, 400, 1500, 0, {1.2, 0, 1, 0.8}, 71});
  return b;
}

Buf ship_hum() {
  Buf b = silence(0.7);
  add_tone(b, 0, 0.7, {Wave::saw, 90, 110, 0.5, 0.3, {0.05, 0, 1, 0.15}, 0.3, 9});
  add_noise(b, 0, 0.7, {0.5, 500, 0, 0, {0.05, 0, 1, 0.15}, 81});
  return b;
}

Buf boss_roar() {
  Buf b = silence(1.2);
  add_tone(b, 0, 1.2, {Wave::saw, 110, 55, 0.5, 0.4, {0.05, 0.5, 0.3, 0.3}, 0.8, 11});
  add_tone(b, 0, 1.2, {Wave::saw, 116, 58, 0.5, 0.3, {0.05, 0.5, 0.3, 0.3}, 0.8, 9});
  add_noise(b, 0, 1.2, {0.4, 1200, 300, 0, {0.05, 0.4, 0, 0.3}, 91});
  return b;
}

Buf chirp(double f0, double f1, double rate, uint32_t) {
  Buf b = silence(0.3);
  add_tone(b, 0, 0.3, {Wave::triangle, f0, f1, 0.5, 0.5, {0.005, 0.15, 0.2, 0.05}, 2.5, rate});
  return b;
}

Buf alien_fire() { return laser(0.12, 900, 200, 0.5, 101); }

Buf background() {
  // The last fight begins: a low drone under slow drum hits.
  const double dur = 4.0;
  Buf b = silence(dur);
  add_tone(b, 0, dur, {Wave::saw, note_hz("A1"), 0, 0.5, 0.3, {0.3, 0, 1, 1.2}, 0.1, 0.5});
  add_tone(b, 0, dur, {Wave::saw, note_hz("Bb1") * 1.003, 0, 0.5, 0.2, {0.3, 0, 1, 1.2}});
  add_tone(b, 1.0, dur - 1.0,
           {Wave::square, note_hz("E4"), note_hz("F4"), 0.2, 0.06, {1.0, 0, 1, 1.0}, 0.2, 6});
  for (int i = 0; i < 4; ++i) {
    add_tone(b, i * 0.8, 0.6, {Wave::sine, 95, 45, 0.5, 0.7, {0.003, 0.15, 0, 0.1}});
    add_noise(b, i * 0.8, 0.3, {0.3, 1500, 200, 0, {0.002, 0.06, 0, 0.05}, 111 + static_cast<uint32_t>(i)});
  }
  return b;
}

// How each sound is made, by its file name; the order comes from the game's
// table of files.
struct Def {
  std::string_view name;
  Buf (*make)();
  double rms_db;
  double fade_in, fade_out;
};

constexpr Def kDefs[] = {
    {"tir2.wav", shot2, kEffect, 0.002, 0.02},
    {"rate.wav", missed, kEffect, 0.001, 0.03},
    {"playerexp.wav", player_explosion, kLoud, 0.002, 0.2},
    {"player_fire.wav", player_fire, kEffect, 0.002, 0.02},
    {"musicscore.wav", tune_score, kEffect, 0.003, 0.3},
    {"music.wav", tune_music, kMusic, 0, 0},
    {"gameover.wav", tune_game_over, kEffect, 0.003, 0.5},
    {"riduva2.wav", ship_hum, kEffect, 0.01, 0.05},
    {"exploboss.wav", boss_explosion, kLoud, 0.002, 0.5},
    {"decollage.wav", takeoff, kEffect, 0.01, 0.3},
    {"boulettes.wav", [] { return blips(5, 0.07, 1100, 500); }, kEffect, 0.002, 0.02},
    {"boulettes2.wav", [] { return blips(7, 0.06, 900, 400); }, kEffect, 0.002, 0.02},
    {"bossfinal.wav", boss_roar, kLoud, 0.01, 0.2},
    {"bonus.wav", bonus, kEffect, 0.005, 0.1},
    {"beep.wav", beep, kSoft, 0.003, 0.03},
    {"at.wav", landed, kSoft, 0.003, 0.3},
    {"angoisse.wav", [] { return anxiety("A2", "Bb2", "E3", 600, 900, 7); }, kLoud, 0.01, 0.4},
    {"angoisse2.wav", [] { return anxiety("C3", "Db3", "G3", 700, 1050, 9); }, kLoud, 0.01, 0.4},
    {"alienexp.wav", alien_explosion, kLoud, 0.001, 0.08},
    {"alien_sound.wav", [] { return chirp(500, 900, 12, 0); }, kEffect, 0.005, 0.04},
    {"alien_sound2.wav", [] { return chirp(800, 400, 18, 0); }, kEffect, 0.005, 0.04},
    {"alien_fire.wav", alien_fire, kEffect, 0.002, 0.02},
    {"bg.wav", background, kLoud, 0.02, 0.8},
};

constexpr const Def* find_def(std::string_view name) {
  for (const Def& d : kDefs)
    if (d.name == name) return &d;
  return nullptr;
}

// Every file of the table has a maker and every maker a file.
constexpr bool makers_match_the_table() {
  for (const valkore::SoundEntry& e : valkore::kSoundFiles)
    if (!find_def(e.file)) return false;
  return std::size(kDefs) == valkore::kSoundFiles.size();
}
static_assert(makers_match_the_table(),
              "a sound of game/state/assets.def without a maker here, or the other way");

}  // namespace

std::vector<SoundFile> make_sounds() {
  std::vector<SoundFile> out;
  for (const valkore::SoundEntry& e : valkore::kSoundFiles) {
    const Def& d = *find_def(e.file);
    out.push_back({std::string(e.file), finish(d.make(), d.rms_db, kPeak, d.fade_in, d.fade_out)});
  }
  return out;
}

}  // namespace assetgen
