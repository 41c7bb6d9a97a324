// The SDL host: the real program's window, clock, keys, sound device and
// error boxes over SDL 1.2 and SDL_mixer, with two threads. The platform
// thread (the one that calls run()) owns SDL's events: it starts the game
// thread and then loops, each pass sleeping 15 ms and then 1 ms, the passes
// alternating between presenting the screen (only until the game's first
// presentation) and draining the events. After that first presentation the
// presentation passes have nothing to do, and the thread waits once per
// event pass, to the moment the two passes' sleeps would end; a stop, a box,
// a critical error, a termination signal or the game's end wake it at once.
// The game thread runs the game and reaches the host through the Host
// operations. SDL is only ever entered under one mutex.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/screen_convert.h"
#include "platform/host.h"
#include "platform/sdl/display_modes.h"
#include "platform/sdl/error_box.h"
#include "platform/sdl/keys.h"

namespace valkore::sdl {

// Exit statuses of the program.
inline constexpr int kExitPlatformFailed = 100;
inline constexpr int kExitAudioFailed = 10001;

class SdlHost : public Host {
 public:
  SdlHost();
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  // Platform thread: SDL video and timer, the 320 by 300 window "Untitled"
  // with a 32-bit surface. False when the platform layer cannot start.
  bool start();
  // Platform thread: runs `game` in the game thread until it ends (a stop
  // unwinds it), then shuts the audio and SDL down; returns the exit status.
  int run(const std::function<void()>& game);

  // What the platform thread has done, on the host's clock (now_ms), for
  // the tests: its event passes, the latest of them, and its waits after
  // the hand-over, with those ended before their deadline by a wake-up.
  struct PassRecord {
    static constexpr size_t kKept = 64;
    uint64_t event_passes = 0;
    std::array<double, kKept> event_pass_ms{};  // pass n at [n % kKept]
    uint64_t waits = 0;
    uint64_t woken = 0;
    double last_woken_ms = 0;
  };
  PassRecord pass_record();

  // --- Host (game thread) ----------------------------------------------------
  void poll() override;
  [[noreturn]] void stop() override;
  void request_full_screen(const Image& screen, const Palette& palette) override;
  void present(const Image& screen, const Palette& palette) override;
  double now_ms() override;
  void sleep_ms(double ms) override;
  bool key_held(int code) override;
  std::string read_key() override;
  int load_sound(const std::string& path) override;
  void play_sound(int handle) override;
  void loop_sound(int handle) override;
  void stop_sound(int handle) override;
  bool error_box(int number, int line, const std::string& description) override;
  [[noreturn]] void critical_error(int number) override;

 private:
  // Platform thread.
  void present_pass();
  void event_pass();
  void handle_event(const SDL_Event& e);
  void box_event(const SDL_Event& e);
  void answer_box(int button);
  void service_box();
  void toggle_display();
  void request_stop(int status);
  void shut_down();
  // A termination signal noted by the handler becomes the stop.
  void take_termination_signal();
  // The checks after every pass and wake-up: a box to draw, a critical
  // error (the program ends) and a stop whose game thread is held too long
  // (the program ends without it).
  void attend();
  // After the hand-over: waits until `deadline`, attending to every
  // wake-up; false when the game thread ended first.
  bool wait_until(std::chrono::steady_clock::time_point deadline);

  // Game thread, with mutex_ held.
  void take_snapshot();
  void update_attention();
  // Shows a box and waits for its answer; false when the stop came first.
  bool show_box(std::unique_lock<std::mutex>& lock, const Box& box, int& answer);

  // With sdl_mutex_ held.
  bool set_display(DisplayState state);
  void present_locked(const Image& picture, const Palette& palette);
  // Rows equal to those of `unchanged` (what the surface shows now, in the
  // same palette) are left as they are; bands_ holds the rows converted.
  void convert(const Image& picture, const Palette& palette, const Image* unchanged = nullptr);
  // Sends the rows of bands_ from the surface to the window.
  void update_converted_locked();
  void draw_box_locked(const Box& box);
  Mix_Chunk* chunk(int handle);
  bool open_audio();
  // The first sound operation opens the device; when it cannot, the program
  // ends (the game is stopped and the status is kExitAudioFailed).
  void need_audio(std::unique_lock<std::mutex>& sdl);

  // --- SDL, entered only under sdl_mutex_ (which may be held while mutex_ is
  // taken, never the other way round) ---
  std::mutex sdl_mutex_;
  SDL_Surface* surface_ = nullptr;
  bool sdl_started_ = false;
  bool video_started_alone_ = false;
  DisplayState display_ = DisplayState::window;
  std::vector<ModeSize> modes_;
  std::optional<ModeSize> full_mode_, mode_4_3_;
  int scale_ = 1, offset_x_ = 0, offset_y_ = 0;
  SurfaceColors colors_;  // the palette in the surface's format
  Palette colors_palette_{};
  bool colors_valid_ = false;
  Image shown_;  // the picture the surface shows (without a box)
  Palette shown_palette_{};
  bool surface_current_ = false;  // the surface holds shown_ converted
  std::vector<RowBand> bands_;    // the rows the last conversion wrote
  std::vector<SDL_Rect> rects_;   // and their rectangles on the surface
  bool audio_open_ = false;
  std::vector<Mix_Chunk*> chunks_;             // handle 2 is chunks_[0], on channel 0
  std::vector<std::vector<uint8_t>> samples_;  // what chunks_[i] plays (the mixer does not own it)

  // --- between the threads, under mutex_ ---
  std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<bool> attention_{false};  // the shared flag: look under mutex_
  bool stop_requested_ = false;
  int exit_status_ = 0;
  Keyboard keyboard_;
  bool snapshot_wanted_ = false, snapshot_ready_ = false;
  Image snapshot_;
  bool handover_pending_ = false, handed_over_ = false;
  Image handover_frame_;
  Palette handover_palette_{};
  struct OpenBox {
    bool open = false;
    bool drawn = false;
    Box box;
    int answer = -1;
    int pressed = -1;  // the button the mouse went down on
  } box_;
  bool critical_exit_ = false;
  std::atomic<bool> game_done_{false};
  PassRecord record_;

  // --- platform thread only ---
  bool has_focus_ = true, visible_ = true;
  std::optional<std::chrono::steady_clock::time_point> stop_seen_;

  // --- game thread only ---
  bool game_presented_ = false;

  std::chrono::steady_clock::time_point epoch_;
};

// The whole program around `game`: starts SDL (status 100 when it cannot),
// installs the host for the platform operations, runs the two threads.
int run_sdl_program(const std::function<void()>& game);

}  // namespace valkore::sdl
