// A small host for the platform core's tests: a fake clock, recorded calls,
// error boxes answered as set.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/platform.h"

namespace valkore::testing {

class FakeHost : public Host {
 public:
  struct Box {
    int number;
    int line;
    std::string description;
  };

  double clock_ms = 0;
  std::vector<double> sleeps;
  std::vector<Box> boxes;
  bool answer_yes = true;
  int polls = 0;
  int presents = 0;
  int critical = 0;  // the number of the critical error, once raised
  std::vector<int> held;
  std::vector<std::string> typed;
  std::vector<std::string> sound_calls;

  void poll() override { ++polls; }
  [[noreturn]] void stop() override { throw GameStop{}; }
  void request_full_screen(const Image&, const Palette&) override { sound_calls.push_back("full_screen"); }
  void present(const Image&, const Palette&) override { ++presents; }
  double now_ms() override { return clock_ms; }
  void sleep_ms(double ms) override {
    sleeps.push_back(ms);
    clock_ms += ms;
  }
  bool key_held(int code) override {
    for (int h : held)
      if (h == code) return true;
    return false;
  }
  std::string read_key() override {
    if (typed.empty()) return {};
    std::string k = typed.front();
    typed.erase(typed.begin());
    return k;
  }
  int load_sound(const std::string& path) override { return path == "missing.wav" ? 0 : 2; }
  void play_sound(int h) override { sound_calls.push_back("play " + std::to_string(h)); }
  void loop_sound(int h) override { sound_calls.push_back("loop " + std::to_string(h)); }
  void stop_sound(int h) override { sound_calls.push_back("stop " + std::to_string(h)); }
  bool error_box(int number, int line, const std::string& description) override {
    boxes.push_back({number, line, description});
    if (!answer_yes) throw GameStop{};
    return true;
  }
  [[noreturn]] void critical_error(int number) override {
    critical = number;
    throw GameStop{};
  }
};

// Starts the core on a fresh FakeHost with a 320x300 screen, as the game's
// start-up leaves it (text in the mode that keeps the background).
inline void start_with_screen(FakeHost& host) {
  platform_start(&host);
  set_screen_image(create_image(kScreenWidth, kScreenHeight));
  set_text_draw_mode(TextDrawMode::keep_background);
}

}  // namespace valkore::testing
