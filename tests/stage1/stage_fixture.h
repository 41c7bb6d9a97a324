// Test support for the stage and landing tests: the headless host with the
// game state zeroed, small pictures of one colour each and tiny sounds made
// here (the tests never depend on the shipped art), and helpers to look at
// the presented screen.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/sections.h"
#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/core/core_internal.h"
#include "platform/headless/headless_host.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace valkore::testing {

namespace fs = std::filesystem;

inline void put16(std::ofstream& f, uint32_t v) {
  f.put(static_cast<char>(v & 0xff));
  f.put(static_cast<char>((v >> 8) & 0xff));
}
inline void put32(std::ofstream& f, uint32_t v) {
  put16(f, v & 0xffff);
  put16(f, v >> 16);
}

// A w x h 24-bit BMP filled with one colour.
inline void write_bmp(const fs::path& path, int w, int h, Rgb c) {
  std::ofstream f(path, std::ios::binary);
  const uint32_t row = static_cast<uint32_t>((w * 3 + 3) / 4 * 4);
  const uint32_t size = row * static_cast<uint32_t>(h);
  f.put('B');
  f.put('M');
  put32(f, 54 + size);
  put32(f, 0);
  put32(f, 54);
  put32(f, 40);
  put32(f, static_cast<uint32_t>(w));
  put32(f, static_cast<uint32_t>(h));
  put16(f, 1);
  put16(f, 24);
  put32(f, 0);
  put32(f, size);
  put32(f, 2835);
  put32(f, 2835);
  put32(f, 0);
  put32(f, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      f.put(static_cast<char>(c.b));
      f.put(static_cast<char>(c.g));
      f.put(static_cast<char>(c.r));
    }
    for (uint32_t p = static_cast<uint32_t>(w) * 3; p < row; ++p) f.put(0);
  }
}

// A short silent 16-bit mono WAV.
inline void write_wav(const fs::path& path) {
  std::ofstream f(path, std::ios::binary);
  const uint32_t samples = 64;
  f.write("RIFF", 4);
  put32(f, 36 + samples * 2);
  f.write("WAVEfmt ", 8);
  put32(f, 16);
  put16(f, 1);
  put16(f, 1);
  put32(f, 22050);
  put32(f, 22050 * 2);
  put16(f, 2);
  put16(f, 16);
  f.write("data", 4);
  put32(f, samples * 2);
  for (uint32_t i = 0; i < samples; ++i) put16(f, 0);
}

// Palette indices whose colour no lower index shares, so that a picture of
// that colour is matched to exactly that index. The clear and text colours
// (0, 7, 12, 15) are left out.
inline std::vector<int> distinct_colours() {
  std::vector<int> out;
  const Palette& p = vga_palette();
  for (int i = 1; i < 256; ++i) {
    if (i == 7 || i == 12 || i == 15) continue;
    bool unique = true;
    for (int j = 0; j < i; ++j) unique = unique && !(p[j] == p[i]);
    if (unique) out.push_back(i);
  }
  return out;
}

// The pictures the stages and the landing draw: name (field or field(frame)),
// size.
struct PictureSpec {
  std::string name;
  int w, h;
};
inline const std::vector<PictureSpec>& picture_specs() {
  static const std::vector<PictureSpec> specs = {
      {"img_player(1)", 15, 10},      {"img_player(2)", 15, 10},     {"img_shot(1)", 3, 6},
      {"img_shot(2)", 3, 6},          {"img_enemy_shot", 3, 6},      {"img_saucer", 16, 8},
      {"img_explosion(1)", 16, 16},   {"img_explosion(2)", 16, 16},  {"img_explosion(3)", 16, 16},
      {"img_explosion(4)", 16, 16},   {"img_explosion(5)", 16, 16},  {"img_alien_blue(1)", 11, 8},
      {"img_alien_blue(2)", 11, 8},   {"img_alien_green(1)", 11, 8}, {"img_alien_green(2)", 11, 8},
      {"img_alien_red(1)", 11, 8},    {"img_alien_red(2)", 11, 8},   {"img_alien_yellow(1)", 11, 8},
      {"img_alien_yellow(2)", 11, 8}, {"img_moon", 320, 105},        {"img_pad", 60, 16},
  };
  return specs;
}

// The field slot a picture name stands for.
inline Num& asset_slot(const std::string& name) {
  const auto paren = name.find('(');
  const FieldRef* f = find_field(name.substr(0, paren));
  if (f == nullptr) throw std::runtime_error("no field " + name);
  if (paren == std::string::npos) return *f->value;
  return f->slot(std::stoi(name.substr(paren + 1)));
}

class StageTest : public ::testing::Test {
 protected:
  HeadlessHost host;
  std::map<std::string, int> colour_of;  // picture name -> its palette index

  void SetUp() override { prepare(); }

  // A new host, the state zeroed, the pictures and sounds loaded.
  void fresh() {
    host = HeadlessHost();
    colour_of.clear();
    prepare();
  }

  void prepare() {
    start_headless(host);
    reset_world();
    // A folder of this process's own (test cases may run side by side),
    // removed once everything is decoded.
    const fs::path dir = fs::path("test_assets") / ("stage_fixture_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::vector<int> colours = distinct_colours();
    size_t next = 0;
    for (const PictureSpec& p : picture_specs()) {
      const int colour = colours.at(next++);
      const fs::path file = dir / (p.name + ".bmp");
      write_bmp(file, p.w, p.h, vga_palette()[static_cast<size_t>(colour)]);
      asset_slot(p.name) = load_picture(file.string());
      colour_of[p.name] = colour;
    }
    const fs::path wav = dir / "sound.wav";
    write_wav(wav);
    for (const FieldRef& f : world_fields()) {
      if (f.name.rfind("snd_", 0) == 0) *f.value = load_sound(wav.string());
    }
    fs::remove_all(dir);
  }

  // A fresh stage at `level` with three ships, as the take-off leaves it.
  Section start_stage(double stage, double level) {
    g.level = level;
    g.stage = stage;
    g.lives = 3;
    EXPECT_EQ(stage_setup(), Section::stage_dispatch);
    return stage_dispatch();
  }
  // No alien in play, and the stage never clears.
  static void empty_formation() {
    g.enemy_count = 0;
    g.enemies_left = 1;
  }
  // Stars in colour 0: nothing of them shows on a black screen.
  static void hide_stars() {
    for (int i = 1; i <= 100; ++i) g.star_color.at(i) = 0;
  }

  // Runs frames of `loop` until it hands over to another section or `max`
  // calls have run; `each` sees every presented frame. Returns the section it
  // handed over to (or `self` when it never did) and the calls made.
  struct Run {
    Section next;
    int calls;
  };
  Run run(Section (*loop)(), Section self, int max, const std::function<void(int)>& each = {}) {
    int presented = host.frames_presented();
    for (int call = 1; call <= max; ++call) {
      const Section next = loop();
      if (host.frames_presented() != presented) {
        presented = host.frames_presented();
        if (each) each(call);
      }
      if (next != self) return {next, call};
    }
    return {self, max};
  }

  // The next n numbers random_number() will give, without taking them.
  static std::vector<double> upcoming_draws(int n) {
    const int64_t saved = core::state().seed;
    std::vector<double> out;
    for (int k = 0; k < n; ++k) out.push_back(random_number());
    core::state().seed = saved;
    return out;
  }

  uint8_t pixel(int x, int y) const { return host.last_frame().at(x, y); }
  int colour(const std::string& picture) const { return colour_of.at(picture); }

  // Which explosion picture (1 to 5) covers (x, y) in the last frame, or 0.
  int explosion_at(int x, int y) const {
    for (int k = 1; k <= 5; ++k) {
      if (pixel(x, y) == colour("img_explosion(" + std::to_string(k) + ")")) return k;
    }
    return 0;
  }

  // Sound events of one handle.
  std::vector<HeadlessHost::SoundEvent> sounds_of(double handle) const {
    std::vector<HeadlessHost::SoundEvent> out;
    for (const auto& e : host.sound_events()) {
      if (e.handle == static_cast<int>(handle)) out.push_back(e);
    }
    return out;
  }

  // Whether `text` stands in the last frame at (row, column) in `colour`:
  // every pixel of its cells has that colour exactly where the glyphs are.
  // The screen is borrowed to print the reference and then cleared.
  bool text_shown(int row, int column, const std::string& text, int colour = 15) {
    const Image shown = host.last_frame();
    clear_screen(0);
    set_text_colors(colour);
    set_text_cursor(row, column);
    print_text(text, true);
    set_text_colors(15);
    const Image& ref = screen_image();
    bool same = true;
    for (int y = (row - 1) * 16; y < row * 16; ++y) {
      for (int x = (column - 1) * 8; x < (column - 1 + static_cast<int>(text.size())) * 8; ++x) {
        same = same && ((ref.at(x, y) == colour) == (shown.at(x, y) == colour));
      }
    }
    clear_screen(0);
    return same;
  }
};

}  // namespace valkore::testing
