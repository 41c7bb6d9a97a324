// The SDL host's two threads on SDL's dummy video and audio drivers (no
// window, no sound card): key events taken by the event passes, Pause, the
// stop by the close button and Ctrl+Break, the error boxes answered by keys
// that never reach the game, the critical box, the sounds and the exit
// statuses. Events are pushed into SDL's queue as the window system would.
#include "platform/sdl/sdl_host.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <thread>

#include "platform/core/text_files.h"
#include "platform/platform.h"
#include "platform/sdl/box_font.h"
#include "tests/support/files.h"
#include "tests/support/sounds.h"

namespace valkore::sdl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

void push_key(Uint8 type, SDLKey sym, int mod = 0, Uint16 unicode = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = static_cast<SDLMod>(mod);
  e.key.keysym.unicode = unicode;
  SDL_PushEvent(&e);
}
void press(SDLKey sym, int mod = 0, Uint16 unicode = 0) { push_key(SDL_KEYDOWN, sym, mod, unicode); }
void release(SDLKey sym) { push_key(SDL_KEYUP, sym); }

// Pushes events from a thread of the test's own, as a person would, after
// the game has had time to block.
void later(std::function<void()> act, std::chrono::milliseconds delay = 150ms) {
  std::thread([act = std::move(act), delay] {
    std::this_thread::sleep_for(delay);
    act();
  }).detach();
}

// Keeps looking at the statement boundary until `done` holds (at most 2 s).
bool wait_until(const std::function<bool()>& done) {
  const auto end = Clock::now() + 2s;
  while (!done()) {
    if (Clock::now() > end) return false;
    statement();
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class SdlHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  // Runs `game` in the game thread of the real program's host; returns the
  // exit status.
  static int run(const std::function<void()>& game) {
    return run_sdl_program([&] {
      set_screen_image(create_image(320, 300));
      game();
    });
  }
};

TEST_F(SdlHostTest, KeyEventsReachTheHeldSetAndTheQueue) {
  bool checked = false;
  EXPECT_EQ(run([&] {
              press(SDLK_SPACE, 0, ' ');
              press(SDLK_KP4);  // the keypad's 4 without Num Lock: Left
              ASSERT_TRUE(wait_until([] { return key_held(kKeySpace) && key_held(kKeyLeft); }));
              EXPECT_EQ(read_key(), " ");
              EXPECT_EQ(read_key(), std::string("\0\x4b", 2));
              EXPECT_EQ(read_key(), "");
              release(SDLK_SPACE);
              release(SDLK_KP4);
              ASSERT_TRUE(wait_until([] { return !key_held(kKeySpace) && !key_held(kKeyLeft); }));
              checked = true;
            }),
            0);
  EXPECT_TRUE(checked);
}

TEST_F(SdlHostTest, PauseHoldsTheGameUntilTheNextKeyPressWhichIsNotQueued) {
  bool checked = false;
  EXPECT_EQ(run([&] {
              display_frame();  // the hand-over: from here on the game presents
              press(SDLK_PAUSE);
              later([] { press(SDLK_x, 0, 'x'); }, 300ms);
              double longest_ms = 0;
              for (const auto end = Clock::now() + 800ms; Clock::now() < end;) {
                const auto t = Clock::now();
                statement();
                longest_ms =
                    std::max(longest_ms, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
              }
              EXPECT_GT(longest_ms, 200);
              EXPECT_LT(longest_ms, 500);
              EXPECT_EQ(read_key(), "");
              EXPECT_FALSE(key_held('x'));
              checked = true;
            }),
            0);
  EXPECT_TRUE(checked);
}

TEST_F(SdlHostTest, CloseButtonAndCtrlBreakStopTheGameAtItsNextStep) {
  const std::vector<std::pair<const char*, std::function<void()>>> stops = {
      {"close button",
       [] {
         SDL_Event e{};
         e.type = SDL_QUIT;
         SDL_PushEvent(&e);
       }},
      {"Ctrl+Pause", [] { press(SDLK_PAUSE, KMOD_LCTRL); }},
      {"Break", [] { press(SDLK_BREAK, KMOD_LCTRL); }},
  };
  for (const auto& [name, stop] : stops) {
    bool ran_on = false;
    const auto start = Clock::now();
    EXPECT_EQ(run([&] {
                stop();
                wait_seconds(3);  // the stop does not wait for the end of the sleep
                statement();
                ran_on = true;
              }),
              0)
        << name;
    EXPECT_FALSE(ran_on) << name;
    EXPECT_LT(Clock::now() - start, 1s) << name;
  }
}

TEST_F(SdlHostTest, ErrorBoxAnsweredByKeysThatNeverReachTheGame) {
  bool after_no = false;
  EXPECT_EQ(run([&] {
              later([] { press(SDLK_y, 0, 'y'); });
              EXPECT_TRUE(current_host()->error_box(53, 7, "File not found"));
              later([] { press(SDLK_RETURN, 0, 13); });
              EXPECT_TRUE(current_host()->error_box(62, 8, "Input past end of file"));
              std::this_thread::sleep_for(100ms);  // a few event passes
              EXPECT_EQ(read_key(), "");
              EXPECT_FALSE(key_held('y'));
              EXPECT_FALSE(key_held(13));
              later([] { press(SDLK_ESCAPE, 0, 27); });
              current_host()->error_box(9, 9, "Subscript out of range");  // No: the stop
              after_no = true;
            }),
            0);
  EXPECT_FALSE(after_no);
}

// SIGTERM and SIGINT are the close button's stop, in a wait, in a box and
// while paused.
TEST_F(SdlHostTest, TerminationSignalsStopTheGameAtItsNextStep) {
  struct Case {
    const char* name;
    int signal;
    std::function<void()> state;
  };
  const std::vector<Case> cases = {
      {"SIGTERM in a wait", SIGTERM, [] { wait_seconds(3); }},
      {"SIGINT in a wait", SIGINT, [] { wait_seconds(3); }},
      {"SIGTERM in an error box", SIGTERM, [] { current_host()->error_box(53, 1, "File not found"); }},
      {"SIGTERM while paused", SIGTERM,
       [] {
         press(SDLK_PAUSE);
         for (;;) statement();
       }},
  };
  for (const Case& c : cases) {
    bool ran_on = false;
    const auto start = Clock::now();
    EXPECT_EQ(run([&] {
                later([sig = c.signal] { kill(getpid(), sig); });
                c.state();
                statement();
                ran_on = true;
              }),
              0)
        << c.name;
    EXPECT_FALSE(ran_on) << c.name;
    EXPECT_LT(Clock::now() - start, 1s) << c.name;
  }
}

// A game thread held inside one statement does not hold the program after
// a stop.
TEST_F(SdlHostTest, StopEndsTheProgramWhileTheGameIsHeldInAStatement) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const auto start = Clock::now();
        run([] {
          later([] { kill(getpid(), SIGTERM); });
          std::this_thread::sleep_for(10s);  // a read that never answers
        });
        std::_Exit(Clock::now() - start < 1s ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A save that is slow to reach the disk is waited for: the stop comes after
// it, with the new file whole.
TEST_F(SdlHostTest, StopWaitsForASaveHeldLongerThanTheGrace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path file = fs::temp_directory_path() / ("valkore_slow_save_" + std::to_string(getpid()));
  std::ofstream(file) << "old";
  EXPECT_EXIT(
      {
        core::set_save_fault([](core::SaveStep step) {
          if (step == core::SaveStep::sync) std::this_thread::sleep_for(1500ms);
          return 0;
        });
        run([&] {
          open_file(file.string(), FileMode::write, 1);
          write_text_to_file(1, 7);
          later([] { kill(getpid(), SIGTERM); }, 50ms);
          close_file(1);
          statement();
        });
        std::ifstream in(file, std::ios::binary);
        const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 3: not the status of a program ended without its game thread.
        std::_Exit(saved == " 7 \r\n" ? 3 : 1);
      },
      ::testing::ExitedWithCode(3), "");
  fs::remove(file);
}

// Before anything is presented the box shows over black, in the default
// palette.
TEST_F(SdlHostTest, ErrorBoxBeforeTheFirstPresentationIsDrawnInTheDefaultPalette) {
  const Box box = runtime_error_box(53, 13, "File not found");
  Image want{kScreenWidth, kScreenHeight, -1, std::vector<uint8_t>(kScreenWidth * kScreenHeight, 0)};
  draw_box(want, box, layout_box(box, kScreenWidth, kScreenHeight), box_font());
  bool shown = false;
  EXPECT_EQ(run([&] {
              later([&] {
                SDL_Surface* s = SDL_GetVideoSurface();
                shown = true;
                for (int y = 0; y < kScreenHeight && shown; ++y)
                  for (int x = 0; x < kScreenWidth && shown; ++x) {
                    const Rgb c = vga_palette()[want.at(x, y)];
                    const auto* row =
                        static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
                    shown = reinterpret_cast<const Uint32*>(row)[x] == SDL_MapRGB(s->format, c.r, c.g, c.b);
                  }
                press(SDLK_y, 0, 'y');
              });
              EXPECT_TRUE(current_host()->error_box(53, 13, "File not found"));
            }),
            0);
  EXPECT_TRUE(shown);
}

TEST_F(SdlHostTest, ErrorBoxAnsweredByTheMouse) {
  const Box box = runtime_error_box(76, 3, "Path not found");
  const BoxLayout layout = layout_box(box, kScreenWidth, kScreenHeight);
  const auto click = [](const Rect& r) {
    for (Uint8 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = static_cast<Uint16>(r.x + r.w / 2);
      e.button.y = static_cast<Uint16>(r.y + r.h / 2);
      SDL_PushEvent(&e);
    }
  };
  bool after_no = false;
  EXPECT_EQ(run([&] {
              later([&] { click(layout.buttons[0]); });  // Yes, in the window
              EXPECT_TRUE(current_host()->error_box(76, 3, "Path not found"));
              later([&] { click(layout.buttons[1]); });
              current_host()->error_box(76, 3, "Path not found");
              after_no = true;
            }),
            0);
  EXPECT_FALSE(after_no);
}

TEST_F(SdlHostTest, CriticalBoxEndsTheProgramWithStatus0) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run([] {
                later([] { press(SDLK_RETURN, 0, 13); });
                current_host()->critical_error(5);
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(SdlHostTest, MemoryRunningOutInTheGameIsTheCriticalBox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run([] {
                later([] { press(SDLK_RETURN, 0, 13); });
                throw std::bad_alloc();
              }),
              ::testing::ExitedWithCode(0), "");
}

// Every presentation leaves the whole picture on the surface, also when
// only some rows changed since the last one (those alone are converted).
TEST_F(SdlHostTest, EachPresentationShowsTheWholePicture) {
  int checked = 0;
  EXPECT_EQ(run([&] {
              auto surface_matches = [] {
                SDL_Surface* s = SDL_GetVideoSurface();
                const Image& img = screen_image();
                for (int y = 0; y < img.height; ++y)
                  for (int x = 0; x < img.width; ++x) {
                    const Rgb c = vga_palette()[img.at(x, y)];
                    const auto* row =
                        static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
                    if (reinterpret_cast<const Uint32*>(row)[x] != SDL_MapRGB(s->format, c.r, c.g, c.b))
                      return false;
                  }
                return true;
              };
              display_frame();  // the hand-over
              for (int frame = 0; frame < 5; ++frame) {
                if (frame == 0) clear_screen(4);
                if (frame == 1) set_pixel(17, 120, 14);                     // one row
                if (frame == 3) draw_image(create_image(50, 60), 100, 10);  // many rows
                if (frame == 4)
                  for (int y = 0; y < 300; y += 7) set_pixel(y, y, 9);  // scattered rows
                display_frame();                                        // frame 2: none
                EXPECT_TRUE(surface_matches()) << frame;
                ++checked;
              }
            }),
            0);
  EXPECT_EQ(checked, 5);
}

TEST_F(SdlHostTest, SoundsTakeHandlesFromTwoInLoadingOrder) {
  const testing::TempFolder dir;
  const fs::path wav = dir.path() / "a.wav";
  testing::write_wav(wav);
  EXPECT_EQ(run([&] {
              EXPECT_EQ(load_sound("no such file.wav"), 0);
              EXPECT_EQ(load_sound(wav.string()), 2);
              EXPECT_EQ(load_sound(wav.string()), 3);
              play_sound(2);
              play_sound(2);  // restarts
              loop_sound(3);
              stop_sound(3);
              play_sound(0);  // nothing
              stop_sound(0);
            }),
            0);
}

TEST_F(SdlHostTest, ExitStatusWhenTheAudioDeviceCannotOpen) {
  setenv("SDL_AUDIODRIVER", "none_such", 1);
  bool after = false;
  EXPECT_EQ(run([&] {
              load_sound("no such file.wav");  // the first sound operation opens the device
              after = true;
            }),
            kExitAudioFailed);
  EXPECT_FALSE(after);
}

TEST_F(SdlHostTest, ExitStatusWhenThePlatformCannotStart) {
  setenv("SDL_VIDEODRIVER", "none_such", 1);
  bool ran = false;
  EXPECT_EQ(run_sdl_program([&] { ran = true; }), kExitPlatformFailed);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace valkore::sdl
