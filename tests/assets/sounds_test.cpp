// The 23 sounds of datavalkore/ through SDL's WAV loader: format, length for
// their use, levels, and quiet ends.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game/state/assets.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(VALKORE_SOURCE_DIR) / "datavalkore";

struct Expected {
  std::string_view field;
  double min_s, max_s;  // the length its use calls for
};
// By the field the game loads each into.
const Expected kSounds[] = {
    {"snd_shot2", 0.05, 0.6},            // nothing plays it: short
    {"snd_missed", 0.1, 0.6},            // a shot deflected by armour
    {"snd_player_explosion", 0.8, 2.0},  // the ship explodes
    {"snd_player_fire", 0.08, 0.4},      // fired once a shot
    {"snd_score_music", 3.0, 6.0},       // the hall of fame after a game (about 5 s)
    {"snd_music", 30.0, 40.0},           // the loop
    {"snd_game_over", 1.5, 3.3},         // within the end text (3.3 s)
    {"snd_ship2", 0.1, 1.5},             // nothing plays it
    {"snd_boss_explosion", 1.5, 4.0},    // a boss destroyed
    {"snd_takeoff", 2.0, 3.2},           // the take-off (2.6 s)
    {"snd_bullets", 0.2, 1.0},           // a burst fired
    {"snd_bullets2", 0.2, 1.0},          // nothing plays it
    {"snd_final_boss", 0.3, 2.5},        // nothing plays it
    {"snd_bonus", 0.4, 1.5},             // the saucer sets off
    {"snd_beep", 0.08, 0.6},             // Space starts a game (a second's wait follows)
    {"snd_landed", 0.5, 2.5},            // a soft touch-down
    {"snd_anxiety", 1.5, 4.1},           // within stage 2's intro (4.2 s)
    {"snd_anxiety2", 1.5, 4.1},          // within stage 5's intro
    {"snd_alien_explosion", 0.2, 0.8},   // an alien hit (its explosion shows 0.4 s)
    {"snd_alien", 0.1, 1.0},             // nothing plays it
    {"snd_alien2", 0.1, 1.0},            // nothing plays it
    {"snd_alien_fire", 0.05, 0.6},       // nothing plays it
    {"snd_background", 2.0, 5.0},        // stage 7 begins
};

// The file loaded into `field`.
std::string file_of(std::string_view field) {
  for (const valkore::SoundEntry& e : valkore::kSoundFiles)
    if (e.field == field) return std::string(e.file);
  ADD_FAILURE() << "nothing loads " << field;
  return {};
}

struct Wav {
  SDL_AudioSpec format{};
  std::vector<int16_t> s;
};

bool load(const std::string& name, Wav& w) {
  Uint8* buf = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV((kData / name).string().c_str(), &w.format, &buf, &len)) return false;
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
  ASSERT_EQ(std::size(kSounds), valkore::kSoundFiles.size());
  for (const Expected& e : kSounds) {
    SCOPED_TRACE(std::string(e.field));
    Wav w;
    ASSERT_TRUE(load(file_of(e.field), w)) << SDL_GetError();
    EXPECT_EQ(w.format.freq, 22050);
    EXPECT_EQ(w.format.format, AUDIO_S16LSB);
    EXPECT_EQ(w.format.channels, 1);
    const double seconds = static_cast<double>(w.s.size()) / 22050;
    EXPECT_GE(seconds, e.min_s);
    EXPECT_LE(seconds, e.max_s);
  }
}

TEST(Sounds, NoneClipsOrClicksAndNoneIsSilent) {
  for (const valkore::SoundEntry& e : valkore::kSoundFiles) {
    SCOPED_TRACE(std::string(e.file));
    Wav w;
    ASSERT_TRUE(load(std::string(e.file), w));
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
  ASSERT_TRUE(load(file_of("snd_music"), music));
  const auto& s = music.s;
  // Across the seam (last sample to first) the wave steps no more than it
  // does between neighbours anywhere else.
  int largest_step = 0;
  for (size_t i = 1; i < s.size(); ++i) largest_step = std::max(largest_step, std::abs(s[i] - s[i - 1]));
  EXPECT_LE(std::abs(s.front() - s.back()), largest_step);
  EXPECT_LE(std::abs(s.front() - s.back()), 200);
  // Its level stays well below the effects the game plays over it.
  std::vector<double> effects;
  for (const char* field : {"snd_player_fire", "snd_alien_explosion", "snd_player_explosion", "snd_bonus",
                            "snd_bullets", "snd_boss_explosion", "snd_missed"}) {
    Wav w;
    ASSERT_TRUE(load(file_of(field), w));
    effects.push_back(db(rms(w.s)));
  }
  std::sort(effects.begin(), effects.end());
  EXPECT_LE(db(rms(s)), effects[effects.size() / 2] - 5.0);
  EXPECT_LE(db(peak(s)), -6.0);
}
