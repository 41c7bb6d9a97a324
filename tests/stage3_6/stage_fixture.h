// A stage on the headless host with small pictures and sounds of its own:
// every picture a stage draws is a solid block in a colour of its own, so a
// screen pixel tells which picture lies on top there; every sound is a short
// WAV with a handle of its own, so the sound events tell which was played.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/sections.h"
#include "game/state/state.h"
#include "platform/headless/headless_host.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace valkore::test {

// Palette indices of the test pictures (entries whose colour no lower index shares).
inline constexpr int kBigAlien1 = 40, kBigAlien2 = 41, kBigShot = 42;
inline constexpr int kExplosion1 = 50;  // frame k has colour kExplosion1 + k - 1
inline constexpr int kPlayer = 60, kPlayerShot = 61, kEnemyShot = 62, kSaucer = 63;
inline constexpr int kAlienA = 70, kAlienB = 71, kRight1 = 72, kRight2 = 73, kLeft1 = 74, kLeft2 = 75,
                     kCore1 = 76, kCore2 = 77;

inline std::filesystem::path art_dir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("valkore_stage_art_" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

inline void put16(std::ofstream& f, uint32_t v) { f.put(char(v & 255)).put(char((v >> 8) & 255)); }
inline void put32(std::ofstream& f, uint32_t v) {
  put16(f, v & 0xffff);
  put16(f, v >> 16);
}

// A solid w x h 24-bit BMP in the palette colour `index`.
inline std::string solid_bmp(int w, int h, int index) {
  const auto path = art_dir() / ("solid_" + std::to_string(w) + "x" + std::to_string(h) + "_" +
                                 std::to_string(index) + ".bmp");
  if (!std::filesystem::exists(path)) {
    const Rgb c = vga_palette()[static_cast<size_t>(index)];
    const int row = (w * 3 + 3) / 4 * 4;
    std::ofstream f(path, std::ios::binary);
    f.write("BM", 2);
    put32(f, 54 + row * h);
    put32(f, 0);
    put32(f, 54);
    put32(f, 40);
    put32(f, w);
    put32(f, h);
    put16(f, 1);
    put16(f, 24);
    for (int k = 0; k < 6; ++k) put32(f, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) f.put(char(c.b)).put(char(c.g)).put(char(c.r));
      for (int x = w * 3; x < row; ++x) f.put(0);
    }
  }
  return path.string();
}

// A short silent 8-bit mono WAV, one file per name.
inline std::string short_wav(const std::string& name) {
  const auto path = art_dir() / (name + ".wav");
  if (!std::filesystem::exists(path)) {
    std::ofstream f(path, std::ios::binary);
    const int samples = 64;
    f.write("RIFF", 4);
    put32(f, 36 + samples);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);      // PCM
    put16(f, 1);      // mono
    put32(f, 22050);  // rate
    put32(f, 22050);  // bytes a second
    put16(f, 1);      // block
    put16(f, 8);      // bits
    f.write("data", 4);
    put32(f, samples);
    for (int k = 0; k < samples; ++k) f.put(char(128));
  }
  return path.string();
}

inline Num picture(int w, int h, int index) {
  const Num handle = load_picture(solid_bmp(w, h, index));
  set_transparent_color(handle, 0);
  return handle;
}

// Loads the test pictures into the picture fields the stages draw, and a
// sound of its own into every sound field.
inline void load_test_assets() {
  for (int index : {kBigAlien1,      kBigAlien2,      kBigShot,        kExplosion1, kExplosion1 + 1,
                    kExplosion1 + 2, kExplosion1 + 3, kExplosion1 + 4, kPlayer,     kPlayerShot,
                    kEnemyShot,      kSaucer,         kAlienA,         kAlienB,     kRight1,
                    kRight2,         kLeft1,          kLeft2,          kCore1,      kCore2}) {
    for (int lower = 0; lower < index; ++lower) {
      ASSERT_FALSE(vga_palette()[size_t(lower)] == vga_palette()[size_t(index)]) << index;
    }
  }
  g.img_player(1) = picture(15, 14, kPlayer);
  g.img_player(2) = picture(15, 14, kPlayer);
  g.img_shot(1) = picture(3, 8, kPlayerShot);
  g.img_shot(2) = picture(3, 8, kPlayerShot);
  for (int k = 1; k <= 5; ++k) g.img_explosion(k) = picture(31, 31, kExplosion1 + k - 1);
  g.img_big_alien(1) = picture(28, 28, kBigAlien1);
  g.img_big_alien(2) = picture(28, 28, kBigAlien2);
  g.img_big_alien_shot = picture(3, 6, kBigShot);
  g.img_enemy_shot = picture(2, 7, kEnemyShot);
  g.img_saucer = picture(16, 14, kSaucer);
  g.img_alien_a = picture(9, 10, kAlienA);
  g.img_alien_b = picture(9, 10, kAlienB);
  g.img_alien_right(1) = picture(9, 10, kRight1);
  g.img_alien_right(2) = picture(9, 10, kRight2);
  g.img_alien_left(1) = picture(9, 10, kLeft1);
  g.img_alien_left(2) = picture(9, 10, kLeft2);
  g.img_alien_core(1) = picture(9, 10, kCore1);
  g.img_alien_core(2) = picture(9, 10, kCore2);
  for (const FieldRef& f : world_fields()) {
    if (f.name.rfind("snd_", 0) == 0) *f.value = load_sound(short_wav(f.name));
  }
}

// FNV-1a over bytes.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 1099511628211ull;
  }
  void num(Num v) { bytes(&v.v, sizeof v.v); }
  void integer(int64_t v) { bytes(&v, sizeof v); }
};

class StageTest : public ::testing::Test {
 protected:
  HeadlessHost host;
  Section section = Section::stage_setup;

  void SetUp() override {
    start_headless(host);
    reset_world();
    load_test_assets();
  }
  // Every picture and sound the stage uses is there: no error box comes up.
  void TearDown() override { EXPECT_TRUE(host.boxes().empty()) << host.boxes().front().description; }

  // The stage start of `stage` at `level`, up to the head of its loop.
  void begin(int level, int stage) {
    g.level = level;
    g.stage = stage;
    g.lives = 3;
    section = stage_setup();
    section = run_section(section);  // stage_dispatch
  }

  // Stars drawn in colour 0, so that they never show in a pixel test.
  void dark_stars() {
    for (int k = 1; k <= 100; ++k) g.star_color(k) = 0;
  }

  // One frame of the current loop; returns the section that follows it.
  Section frame() {
    section = run_section(section);
    return section;
  }

  // The screen as the game drew it into the screen image (presented or not).
  int pixel(double x, double y) const {
    return screen_image().at(static_cast<int>(to_int(x)), static_cast<int>(to_int(y)));
  }

  int plays(Num handle) const {
    int n = 0;
    for (const auto& e : host.sound_events()) n += e.op == HeadlessHost::SoundOp::play && e.handle == handle;
    return n;
  }

  uint64_t digest() const;
};

// A replay's outcome: the frames it ran, a few readable values and a digest
// of the rest.
struct ReplayResult {
  int frames = 0;
  double score = 0, lives = 0, stage = 0, enemies_left = 0;
  uint64_t digest = 0;
  bool operator==(const ReplayResult&) const = default;
};

inline std::string describe(const ReplayResult& r) {
  char text[200];
  std::snprintf(text, sizeof text, "{%d, %g, %g, %g, %g, 0x%016llxull}", r.frames, r.score, r.lives, r.stage,
                r.enemies_left, static_cast<unsigned long long>(r.digest));
  return text;
}

// Keys that follow the frame count alone: Space held always; the ship drifts
// right and left in a fixed rhythm.
inline void scripted_keys(HeadlessHost& host, int frame) {
  if (frame == 1) host.press(kKeySpace);
  const int phase = frame % 420;
  if (phase == 1) host.press(kKeyRight);
  if (phase == 121) host.release(kKeyRight);
  if (phase == 180) host.press(kKeyLeft);
  if (phase == 400) host.release(kKeyLeft);
}

// Final state, sounds and frame count in one value (the screen is left out: its
// look belongs to the pictures and the font, not to the play).
inline uint64_t digest_of(const HeadlessHost& host) {
  Digest d;
  for (const FieldRef& f : world_fields()) {
    if (f.last == 0) {
      d.num(*f.value);
    } else {
      for (int k = 1; k <= f.last; ++k) d.num(f.slot(k));
    }
  }
  for (const auto& e : host.sound_events()) {
    d.integer(e.frame);
    d.integer(static_cast<int>(e.op));
    d.integer(e.handle);
  }
  d.integer(host.frames_presented());
  return d.h;
}

inline uint64_t StageTest::digest() const { return digest_of(host); }

// Plays `stage` at `level` from a fresh platform (random seed at its start)
// with the scripted keys, until the loop is left or max_frames are shown.
// `before_digest` may adjust the final state before it is digested.
inline ReplayResult replay(int level, int stage, int max_frames,
                           const std::function<void()>& before_digest = nullptr) {
  HeadlessHost host;
  start_headless(host);
  reset_world();
  load_test_assets();
  host.on_present = [&host](int frame) { scripted_keys(host, frame); };
  g.level = level;
  g.stage = stage;
  g.lives = 3;
  Section s = run_section(stage_setup());
  const Section loop = s;
  while (s == loop && host.frames_presented() < max_frames) s = run_section(s);
  ReplayResult r;
  r.frames = host.frames_presented();
  r.score = g.score;
  r.lives = g.lives;
  r.stage = g.stage;
  r.enemies_left = g.enemies_left;
  EXPECT_TRUE(host.boxes().empty());
  if (before_digest) before_digest();
  r.digest = digest_of(host);
  return r;
}

}  // namespace valkore::test
