// Test harness for the boss stages (2, 5 and 7), driven through the headless
// host: small pictures of our own in distinct colours, fixed sound handles,
// a mirror of the random generator that tells which numbers the game drew in
// a frame, text masks, pixel counts and the replay digest.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace valkore::boss_test {

// --- pictures ----------------------------------------------------------------
// Palette colours of the test pictures: each thing its own colour, so that a
// pixel tells what was drawn there. Stars use 1..15, the clears 0, 7 and 12.
enum Colour : uint8_t {
  kMothership1 = 32,
  kMothership2 = 33,
  kFinalBoss1 = 34,
  kFinalBoss2 = 35,
  kBarrier1 = 36,
  kBarrier2 = 37,
  kReactorLeft = 40,
  kReactorCenter = 41,
  kReactorRight = 42,
  kGreenBullet = 50,
  kBullet1 = 51,
  kBullet2 = 52,
  kExplosion1 = 60,  // 60..64 for frames 1..5
  kPlayer = 70,
  kShot = 72,
  kEnemyShot = 73,
  kAlien = 80,
  kArmoured = 90,
  kOther = 100,
};

namespace detail {

inline uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

inline void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, crc32(body.data(), body.size()));
}

}  // namespace detail

// A palette PNG (the game's palette) of w x h pixels, all of one index,
// stored without compression.
inline void write_png(const std::string& path, int w, int h, uint8_t index) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), static_cast<size_t>(w), index);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  for (size_t pos = 0; pos < raw.size() || pos == 0;) {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n >= raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n & 0xFF));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n & 0xFF));
    z.push_back(static_cast<uint8_t>((~n >> 8) & 0xFF));
    z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
    pos += n;
    if (last) break;
  }
  detail::put32(z, (b << 16) | a);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  detail::put32(ihdr, static_cast<uint32_t>(w));
  detail::put32(ihdr, static_cast<uint32_t>(h));
  ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});  // 8-bit palette indices
  detail::chunk(png, "IHDR", ihdr);
  std::vector<uint8_t> plte;
  for (const Rgb& c : vga_palette()) plte.insert(plte.end(), {c.r, c.g, c.b});
  detail::chunk(png, "PLTE", plte);
  detail::chunk(png, "IDAT", z);
  detail::chunk(png, "IEND", {});
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

inline std::string picture_dir() { return std::string(VALKORE_BINARY_DIR) + "/boss_test_pictures"; }

// The file of a w x h picture in one colour, written once. Test programs run
// side by side, so each file is written under a name of its own and then
// renamed into place.
inline std::string picture_file(const std::string& name, int w, int h, uint8_t index) {
  const std::string path = picture_dir() + "/" + name + ".png";
  if (!std::filesystem::exists(path)) {
    std::filesystem::create_directories(picture_dir());
    const std::string tmp = path + "." + std::to_string(::getpid());
    write_png(tmp, w, h, index);
    std::filesystem::rename(tmp, path);
  }
  return path;
}

// Loads a picture of w x h in one colour; keyed pictures get transparent 0
// as the game's loading gives most of its pictures.
inline Num make_picture(int w, int h, uint8_t index) {
  const std::string name = "p" + std::to_string(w) + "x" + std::to_string(h) + "_" + std::to_string(index);
  const Num handle = load_picture(picture_file(name, w, h, index));
  set_transparent_color(handle, 0);
  return handle;
}

// Every picture of the game: the bosses in their real places' sizes, the
// bullets and explosions a single pixel (so a pixel marks a corner), the
// rest small.
inline void make_pictures() {
  const Num other = make_picture(1, 1, kOther);
  g.img_title = other;
  g.img_player(1) = make_picture(15, 14, kPlayer);
  g.img_player(2) = make_picture(15, 14, kPlayer);
  g.img_alien_a = make_picture(9, 10, kArmoured);
  g.img_alien_b = make_picture(9, 10, kArmoured + 1);
  for (int f = 1; f <= 2; ++f) {
    g.img_alien_right(f) = make_picture(9, 10, kArmoured + 2);
    g.img_alien_left(f) = make_picture(9, 10, kArmoured + 3);
    g.img_alien_core(f) = make_picture(9, 10, kArmoured + 4);
    g.img_shot(f) = make_picture(1, 1, kShot);
    g.img_big_alien(f) = other;
    g.img_alien_blue(f) = make_picture(11, 11, kAlien);
    g.img_alien_green(f) = make_picture(11, 11, kAlien + 1);
    g.img_alien_red(f) = make_picture(11, 11, kAlien + 2);
    g.img_alien_yellow(f) = make_picture(11, 11, kAlien + 3);
  }
  g.img_saucer = other;
  g.img_enemy_shot = make_picture(1, 1, kEnemyShot);
  g.img_big_alien_shot = other;
  for (int f = 1; f <= 5; ++f)
    g.img_explosion(f) = make_picture(1, 1, static_cast<uint8_t>(kExplosion1 + f - 1));
  g.img_item = other;
  g.img_final_boss(1) = make_picture(237, 109, kFinalBoss1);
  g.img_final_boss(2) = make_picture(237, 109, kFinalBoss2);
  g.img_barrier(1) = make_picture(45, 5, kBarrier1);
  g.img_barrier(2) = make_picture(45, 5, kBarrier2);
  g.img_mothership(1) = make_picture(151, 106, kMothership1);
  g.img_mothership(2) = make_picture(151, 106, kMothership2);
  // The overlays are not keyed, as in the game.
  g.img_reactor_left = load_picture(picture_file("reactor_left", 11, 11, kReactorLeft));
  g.img_reactor_center = load_picture(picture_file("reactor_center", 10, 11, kReactorCenter));
  g.img_reactor_right = load_picture(picture_file("reactor_right", 10, 10, kReactorRight));
  g.img_bullet(1) = make_picture(1, 1, kBullet1);
  g.img_bullet(2) = make_picture(1, 1, kBullet2);
  g.img_green_bullet = make_picture(1, 1, kGreenBullet);
  g.img_moon = g.img_pad = g.img_studio_logo = g.img_doctor = g.img_doctor_win = other;
}

// Sound handles 2..24 in loading order, as a full load gives them.
inline void set_sounds() {
  Num* sounds[] = {&g.snd_shot2,           &g.snd_missed,      &g.snd_player_explosion,
                   &g.snd_player_fire,     &g.snd_score_music, &g.snd_music,
                   &g.snd_game_over,       &g.snd_ship2,       &g.snd_boss_explosion,
                   &g.snd_takeoff,         &g.snd_bullets,     &g.snd_bullets2,
                   &g.snd_final_boss,      &g.snd_bonus,       &g.snd_beep,
                   &g.snd_landed,          &g.snd_anxiety,     &g.snd_anxiety2,
                   &g.snd_alien_explosion, &g.snd_alien,       &g.snd_alien2,
                   &g.snd_alien_fire,      &g.snd_background};
  int handle = 2;
  for (Num* s : sounds) *s = handle++;
}

// --- the random generator's mirror -----------------------------------------------
// The game's generator from its start seed; lets a test find which numbers
// the game drew since the last look.
class RandomMirror {
 public:
  double next() {
    seed_ = (seed_ * 16598013ull + 12820163ull) % 16777216ull;
    return static_cast<double>(seed_) / 16777216.0;
  }
  // Takes one number from the game's generator (which the game then never
  // sees) and returns the numbers the game drew since the last sync.
  std::vector<double> sync() {
    const double probe = random_number();
    std::vector<double> drawn;
    for (int n = 0; n < 100000; ++n) {
      const double v = next();
      if (v == probe) return drawn;
      drawn.push_back(v);
    }
    ADD_FAILURE() << "random generator out of step with its mirror";
    return drawn;
  }

 private:
  uint64_t seed_ = 327680;
};

// --- screen --------------------------------------------------------------------------
inline int pixel(const Image& img, int x, int y) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return -1;
  return img.at(x, y);
}
inline int count_colour(const Image& img, int colour) {
  int n = 0;
  for (uint8_t p : img.pixels) n += p == colour;
  return n;
}

// The glyph pixels of `text` printed in colour 15 at (row, column) on an empty
// screen. Uses the screen image, so call it only after the frame to check has
// been presented.
inline std::vector<std::pair<int, int>> text_mask(int row, int column, const std::string& text) {
  clear_screen(0);
  set_text_colors(15);
  set_text_cursor(row, column);
  print_text(text);
  std::vector<std::pair<int, int>> mask;
  const Image& s = screen_image();
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.at(x, y) == 15) mask.emplace_back(x, y);
  return mask;
}
// Whether every glyph pixel of the text shows in colour 15 in the frame.
inline bool shows_text(const Image& frame, int row, int column, const std::string& text) {
  const auto mask = text_mask(row, column, text);
  if (mask.empty()) return false;
  for (auto [x, y] : mask)
    if (frame.at(x, y) != 15) return false;
  return true;
}

// --- replay digest ----------------------------------------------------------------------
// FNV-1a over every game value (but the asset handles), every sound event
// and the frame count.
inline uint64_t digest(const HeadlessHost& host) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    for (int k = 0; k < 8; ++k) {
      h ^= (v >> (8 * k)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  auto bits = [](Num n) {
    uint32_t b;
    std::memcpy(&b, &n.v, 4);
    return b;
  };
  for (const FieldRef& f : world_fields()) {
    // Picture and sound handles are the harness's, not the play's.
    if (f.name.starts_with("img_") || f.name.starts_with("snd_")) continue;
    if (f.last == 0) {
      mix(bits(*f.value));
    } else {
      for (int i = 1; i <= f.last; ++i) mix(bits(f.slot(i)));
    }
  }
  for (const auto& e : host.sound_events()) {
    mix(static_cast<uint64_t>(e.frame));
    mix(static_cast<uint64_t>(e.op));
    mix(static_cast<uint64_t>(e.handle));
  }
  mix(static_cast<uint64_t>(host.frames_presented()));
  return h;
}

// --- the stage fixture -------------------------------------------------------------
class BossStage : public ::testing::Test {
 protected:
  // Also called again by table tests, to start each case afresh.
  void SetUp() override {
    host = HeadlessHost{};
    start_headless(host);
    reset_world();
    make_pictures();
    set_sounds();
    g.lives = 3;
    g.high_score = 1000;
    for (int i = 1; i <= 100; ++i) g.star_speed(i) = 1.66;
  }

  // The stage start of `stage` at `level`, up to the head of its loop.
  void start(int stage, int level) {
    g.stage = stage;
    g.level = level;
    section = run_section(Section::stage_setup);
    section = run_section(section);
    loop = section;
  }

  // One frame of the stage loop; returns false once the loop has been left.
  bool frame() {
    section = run_section(loop);
    return section == loop;
  }
  // n frames, stopping early when the loop is left; returns the frames run.
  int frames(int n) {
    for (int k = 0; k < n; ++k)
      if (!frame()) return k + 1;
    return n;
  }
  // Frames until `done` holds after a frame (at most `limit`); returns how many.
  int frames_until(const std::function<bool()>& done, int limit) {
    for (int k = 1; k <= limit; ++k) {
      if (!frame()) return -k;
      if (done()) return k;
    }
    return 0;
  }

  // Sound events of `handle` played in presented frame `frame` (0-based
  // count of frames presented before it).
  int plays(double handle, int frame) const {
    int n = 0;
    for (const auto& e : host.sound_events())
      n += e.op == HeadlessHost::SoundOp::play && e.handle == to_int(handle) && e.frame == frame;
    return n;
  }
  int plays(double handle) const {
    int n = 0;
    for (const auto& e : host.sound_events())
      n += e.op == HeadlessHost::SoundOp::play && e.handle == to_int(handle);
    return n;
  }

  // No alien in the way: every slot gone, one alien still counted so that
  // the stage is not cleared by the reactors alone.
  void empty_formation(double left = 1) {
    for (int i = 1; i <= 100; ++i) g.enemy_state(i) = 0;
    g.enemies_left = left;
  }
  // The intro over: the next frame's countdown step brings it to 0.
  void skip_intro() { g.stage_countdown = 1; }

  const Image& shown() const { return host.last_frame(); }

  // A scripted play of the stage from its start with nine ships: Space held
  // throughout, the ship steered to a new place every 400 frames (under the
  // reactors and between them), "s" typed twice. Ends when the loop is left
  // or after max_frames; returns the digest.
  uint64_t replay(int stage, int level, int max_frames) {
    static constexpr double kPlaces[] = {80, 150, 218, 40, 260, 120, 190};
    g.lives = 9;
    start(stage, level);
    host.press(kKeySpace);
    for (int n = 1; n <= max_frames; ++n) {
      const double place = kPlaces[(n / 400) % 7];
      host.release(kKeyLeft);
      host.release(kKeyRight);
      if (g.player_x < place) host.press(kKeyRight);
      if (g.player_x > place) host.press(kKeyLeft);
      if (n == 300 || n == 900) host.type("s");
      if (!frame()) break;
    }
    return digest(host);
  }

  HeadlessHost host;
  Section section = Section::stage_setup;
  Section loop = Section::stage_setup;
};

// Re-recording: run the test program with VALKORE_RECORD=1; each replay then
// prints its digest instead of comparing it, for pasting into its table.
inline bool recording() { return std::getenv("VALKORE_RECORD") != nullptr; }

}  // namespace valkore::boss_test
