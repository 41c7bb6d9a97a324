// The headless host: the same game on a virtual clock, with keys set by a
// script, sounds recorded as events, presented frames captured and error
// boxes answered by the script. Used by the tests, the replay tool and the
// benchmarks.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/screen_convert.h"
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
  // The Pause key: the game is held at its next statement boundary until
  // the next press(), which only ends the pause (neither held nor queued).
  // A pause that nothing ends holds the game for good: the headless game
  // cannot go on, so the boundary throws GameStop instead.
  void press_pause();
  bool paused() const { return paused_; }

  // Also convert every presented frame through the palette into a 640 by
  // 600 32-bit image (the doubled full-screen surface), so that a timedemo
  // counts the cost of the conversion. Off by default: present() stays cheap.
  void set_convert_frames(bool on) { convert_ = on; }
  // The last converted frame, 0x00RRGGBB per pixel, row-major 640 x 600.
  const std::vector<uint32_t>& converted_frame() const { return converted_; }

  // Called after each frame the game presents, with the count so far
  // (1 for the first). Scripts press keys, take shots and stop here.
  std::function<void(int frame)> on_present;
  // Called at every statement boundary (rarely needed); also while paused,
  // so that it may end the pause.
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
  // Called as each sound operation or error box is recorded.
  std::function<void(const SoundEvent&)> on_sound;
  std::function<void(const BoxEvent&)> on_box;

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
  // The number of the critical error that ended the game, or 0.
  int critical_error_number() const { return critical_; }
  // The typed keys waiting, oldest first.
  const std::deque<std::string>& typed_keys() const { return typed_; }
  static constexpr size_t kTypedQueueSize = 15;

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
  void queue_typed(std::string key);

  std::deque<std::string> typed_;
  bool answer_yes_ = true;
  bool stop_requested_ = false;
  bool paused_ = false;
  bool convert_ = false;
  int critical_ = 0;
  std::vector<uint32_t> converted_;
  Palette converted_palette_{};
  SurfaceColors colors_;            // converted_palette_ as 0x00RRGGBB
  bool converted_current_ = false;  // converted_ holds last_frame_ in converted_palette_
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
