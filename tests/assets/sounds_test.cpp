// The 23 sounds of datavalkore/ through SDL's WAV loader: format, length for
// their use, levels, and quiet ends.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(VALKORE_SOURCE_DIR) / "datavalkore";

struct Expected {
  const char* name;
  double min_s, max_s;  // the length its use calls for
};
// In loading order.
const Expected kSounds[] = {
    {"tir2.wav", 0.05, 0.6},         // nothing plays it: short
    {"rate.wav", 0.1, 0.6},          // a shot deflected by armour
    {"playerexp.wav", 0.8, 2.0},     // the ship explodes
    {"player_fire.wav", 0.08, 0.4},  // fired once a shot
    {"musicscore.wav", 3.0, 6.0},    // the hall of fame after a game (about 5 s)
    {"music.wav", 30.0, 40.0},       // the loop
    {"gameover.wav", 1.5, 3.3},      // within the end text (3.3 s)
    {"riduva2.wav", 0.1, 1.5},       // nothing plays it
    {"exploboss.wav", 1.5, 4.0},     // a boss destroyed
    {"decollage.wav", 2.0, 3.2},     // the take-off (2.6 s)
    {"boulettes.wav", 0.2, 1.0},     // a burst fired
    {"boulettes2.wav", 0.2, 1.0},    // nothing plays it
    {"bossfinal.wav", 0.3, 2.5},     // nothing plays it
    {"bonus.wav", 0.4, 1.5},         // the saucer sets off
    {"beep.wav", 0.08, 0.6},         // Space starts a game (a second's wait follows)
    {"at.wav", 0.5, 2.5},            // a soft touch-down
    {"angoisse.wav", 1.5, 4.1},      // within stage 2's intro (4.2 s)
    {"angoisse2.wav", 1.5, 4.1},     // within stage 5's intro
    {"alienexp.wav", 0.2, 0.8},      // an alien hit (its explosion shows 0.4 s)
    {"alien_sound.wav", 0.1, 1.0},   // nothing plays it
    {"alien_sound2.wav", 0.1, 1.0},  // nothing plays it
    {"alien_fire.wav", 0.05, 0.6},   // nothing plays it
    {"bg.wav", 2.0, 5.0},            // stage 7 begins
};

struct Wav {
  SDL_AudioSpec spec{};
  std::vector<int16_t> s;
};

bool load(const std::string& name, Wav& w) {
  Uint8* buf = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV((kData / name).string().c_str(), &w.spec, &buf, &len)) return false;
  w.s.resize(len / 2);
  std::copy(buf, buf + (len / 2) * 2, reinterpret_cast<Uint8*>(w.s.data()));
  SDL_FreeWAV(buf);
  return true;
}

double db(double amplitude) { return 20 * std::log10(std::max(amplitude, 1e-9) / 32768.0); }

double rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(s.size()));
}

int peak(const std::vector<int16_t>& s) {
  int p = 0;
  for (int16_t v : s) p = std::max(p, std::abs(static_cast<int>(v)));
  return p;
}

}  // namespace

TEST(Sounds, EveryWavLoadsAs22050Hz16BitWithALengthForItsUse) {
  for (const Expected& e : kSounds) {
    SCOPED_TRACE(e.name);
    Wav w;
    ASSERT_TRUE(load(e.name, w)) << SDL_GetError();
    EXPECT_EQ(w.spec.freq, 22050);
    EXPECT_EQ(w.spec.format, AUDIO_S16LSB);
    EXPECT_EQ(w.spec.channels, 1);
    const double seconds = static_cast<double>(w.s.size()) / 22050;
    EXPECT_GE(seconds, e.min_s);
    EXPECT_LE(seconds, e.max_s);
  }
}

TEST(Sounds, NoneClipsOrClicksAndNoneIsSilent) {
  for (const Expected& e : kSounds) {
    SCOPED_TRACE(e.name);
    Wav w;
    ASSERT_TRUE(load(e.name, w));
    ASSERT_FALSE(w.s.empty());
    EXPECT_LE(db(peak(w.s)), -1.0) << "peak above -1 dBFS";
    EXPECT_GT(db(rms(w.s)), -40.0) << "too quiet to hear";
    // Starts and ends at rest: a jump from or to silence would click.
    EXPECT_LE(std::abs(w.s.front()), 100);
    EXPECT_LE(std::abs(w.s.back()), 100);
    // The first and last millisecond rise and fall gently.
    const size_t edge = 22;
    int first = 0, last = 0;
    for (size_t i = 0; i < edge; ++i) {
      first = std::max(first, std::abs(static_cast<int>(w.s[i])));
      last = std::max(last, std::abs(static_cast<int>(w.s[w.s.size() - 1 - i])));
    }
    EXPECT_LE(first, peak(w.s) * 6 / 10);
    EXPECT_LE(last, peak(w.s) * 6 / 10);
  }
}

TEST(Sounds, TheMusicLoopsWithoutASeamAndSitsUnderTheEffects) {
  Wav music;
  ASSERT_TRUE(load("music.wav", music));
  const auto& s = music.s;
  // Across the seam (last sample to first) the wave steps no more than it
  // does between neighbours anywhere else.
  int largest_step = 0;
  for (size_t i = 1; i < s.size(); ++i) largest_step = std::max(largest_step, std::abs(s[i] - s[i - 1]));
  EXPECT_LE(std::abs(s.front() - s.back()), largest_step);
  EXPECT_LE(std::abs(s.front() - s.back()), 200);
  // Its level stays well below the effects the game plays over it.
  std::vector<double> effects;
  for (const char* n : {"player_fire.wav", "alienexp.wav", "playerexp.wav", "bonus.wav", "boulettes.wav",
                        "exploboss.wav", "rate.wav"}) {
    Wav w;
    ASSERT_TRUE(load(n, w));
    effects.push_back(db(rms(w.s)));
  }
  std::sort(effects.begin(), effects.end());
  EXPECT_LE(db(rms(s)), effects[effects.size() / 2] - 5.0);
  EXPECT_LE(db(peak(s)), -6.0);
}
