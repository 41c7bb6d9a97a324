// The headless host: the same game on a virtual clock, with keys set by a
// script, sounds recorded as events, presented frames captured and error
// boxes answered by the script. Used by the tests, the replay tool and the
// benchmarks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace valkore {

class HeadlessHost : public Host {
 public:
  HeadlessHost();

  // --- script side ---------------------------------------------------------
  // Held keys (key codes of platform.h); press() also queues the key once as
  // a typed key, as a real key press does.
  void press(int code);
  void release(int code);
  // Queues each character as a typed key (the queue holds 15; more are dropped).
  void type(const std::string& text);
  // How every error box is answered (default: yes).
  void set_answer(bool yes);
  // The next statement boundary throws GameStop.
  void request_stop();

  // Called after each frame the game presents, with the count so far
  // (1 for the first). Scripts press keys, take shots and stop here.
  std::function<void(int frame)> on_present;
  // Called at every statement boundary (rarely needed).
  std::function<void()> on_poll;

  // --- records -------------------------------------------------------------
  enum class SoundOp { play, loop, stop };
  struct SoundEvent {
    int frame;  // frames presented before the event
    SoundOp op;
    int handle;
  };
  struct BoxEvent {
    int frame;
    int number;
    int line;
    std::string description;
  };
  struct LoadedSound {
    int handle;
    std::string path;
  };
  const std::vector<SoundEvent>& sound_events() const { return sounds_; }
  const std::vector<BoxEvent>& boxes() const { return boxes_; }
  const std::vector<LoadedSound>& loaded_sounds() const { return loaded_; }
  int frames_presented() const { return frames_; }
  // The screen as last presented (display_frame), and when.
  const Image& last_frame() const { return last_frame_; }
  double last_present_ms() const { return last_present_ms_; }
  bool full_screen_requested() const { return full_screen_; }
  // Whether a sound is looping now (loop_sound until stop_sound).
  bool looping(int handle) const;

  // --- Host ------------------------------------------------------------------
  void poll() override;
  [[noreturn]] void stop() override;
  void request_full_screen(const Image& screen, const Palette& palette) override;
  void present(const Image& screen, const Palette& palette) override;
  double now_ms() override { return now_; }
  void sleep_ms(double ms) override { now_ += ms; }
  bool key_held(int code) override;
  std::string read_key() override;
  int load_sound(const std::string& path) override;
  void play_sound(int handle) override;
  void loop_sound(int handle) override;
  void stop_sound(int handle) override;
  bool error_box(int number, int line, const std::string& description) override;
  [[noreturn]] void critical_error(int number) override;

 private:
  std::vector<int> held_;
  std::vector<std::string> typed_;
  bool answer_yes_ = true;
  bool stop_requested_ = false;
  bool full_screen_ = false;
  double now_ = 0;
  int frames_ = 0;
  int next_sound_ = 2;
  Image last_frame_;
  double last_present_ms_ = 0;
  std::vector<SoundEvent> sounds_;
  std::vector<BoxEvent> boxes_;
  std::vector<LoadedSound> loaded_;
  std::vector<int> looping_;
};

// Starts the platform on `host` for a test or a replay: the platform core
// reset (platform_start), then a 320 by 300 screen image made the screen with
// the text mode that keeps the background, as the game's start-up leaves
// them. (Tests zero the game state themselves with reset_world().)
void start_headless(HeadlessHost& host);

}  // namespace valkore
