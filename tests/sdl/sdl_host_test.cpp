// The SDL host's two threads on SDL's dummy video and audio drivers (no
// window, no sound card): key events taken by the event passes, Pause, the
// stop by the close button and Ctrl+Break, the error boxes answered by keys
// that never reach the game, the critical box, the sounds and the exit
// statuses. Events are pushed into SDL's queue as the window system would.
#include "platform/sdl/sdl_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/core/errors.h"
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

// What the host last presented, 0x00RRGGBB per pixel as it left the surface,
// and how many presentations there were.
std::mutex shown_mutex;
std::vector<uint32_t> shown_pixels;
size_t shown_count = 0;

void note_shown(SDL_Surface* s) {
  if (!s || !s->pixels) return;
  std::vector<uint32_t> pixels(static_cast<size_t>(s->w) * s->h);
  for (int y = 0; y < s->h; ++y) {
    const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      Uint8 r, g, b;
      SDL_GetRGB(reinterpret_cast<const Uint32*>(row)[x], s->format, &r, &g, &b);
      pixels[static_cast<size_t>(y) * s->w + x] = static_cast<uint32_t>(r) << 16 | g << 8 | b;
    }
  }
  std::lock_guard lock(shown_mutex);
  shown_pixels = std::move(pixels);
  ++shown_count;
}

// Whether the host last presented `picture` 1:1 in the default palette, in
// a presentation after the first `after`.
bool shown(const Image& picture, size_t after = 0) {
  std::lock_guard lock(shown_mutex);
  if (shown_count <= after || shown_pixels.size() != picture.pixels.size()) return false;
  for (size_t i = 0; i < shown_pixels.size(); ++i) {
    const Rgb c = vga_palette()[picture.pixels[i]];
    if (shown_pixels[i] != (static_cast<uint32_t>(c.r) << 16 | c.g << 8 | c.b)) return false;
  }
  return true;
}

// A box as it shows over the black screen of run(), before the game
// presents anything.
Image box_picture(const Box& box) {
  Image picture{kScreenWidth, kScreenHeight, -1, std::vector<uint8_t>(kScreenWidth * kScreenHeight, 0)};
  draw_box(picture, box, layout_box(box, kScreenWidth, kScreenHeight), box_font());
  return picture;
}

// The threads of `when`, joined at the end of each test.
std::mutex acts_mutex;
std::vector<std::thread> acts;

// Acts from a thread of the test's own, as a person would, once `ready`
// holds (polled; after 10 s it acts anyway, and the test fails).
void when(std::function<bool()> ready, std::function<void()> act) {
  std::lock_guard lock(acts_mutex);
  acts.emplace_back([ready = std::move(ready), act = std::move(act)] {
    const auto end = Clock::now() + 10s;
    while (!ready()) {
      if (Clock::now() > end) {
        ADD_FAILURE() << "the state to act in never came";
        break;
      }
      std::this_thread::sleep_for(2ms);
    }
    act();
  });
}
// Once the box is drawn: shown by a presentation still to come.
void when_shown(const Box& box, std::function<void()> act) {
  size_t after;
  {
    std::lock_guard lock(shown_mutex);
    after = shown_count;
  }
  when([picture = box_picture(box), after] { return shown(picture, after); }, std::move(act));
}

// The game thread's id, and whether it is asleep (blocked in a wait, a box
// or the pause) in three looks in a row.
std::atomic<pid_t> game_tid{0};
bool game_asleep() {
  for (int look = 0; look < 3; ++look) {
    if (look) std::this_thread::sleep_for(2ms);
    std::ifstream stat("/proc/self/task/" + std::to_string(game_tid.load()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t after_name = text.rfind(')');
    if (game_tid == 0 || after_name == std::string::npos || text.substr(after_name + 2, 1) != "S")
      return false;
  }
  return true;
}
void when_asleep(std::function<void()> act) { when(game_asleep, std::move(act)); }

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

}  // namespace

// The host's presentations come here first (the program's own definitions
// win over SDL's), are noted, then go on to SDL.
extern "C" void SDL_UpdateRects(SDL_Surface* screen, int count, SDL_Rect* rects) {
  using Real = void (*)(SDL_Surface*, int, SDL_Rect*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_UpdateRects"));
  real(screen, count, rects);
  note_shown(screen);
}
extern "C" void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  using Real = void (*)(SDL_Surface*, Sint32, Sint32, Uint32, Uint32);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_UpdateRect"));
  real(screen, x, y, w, h);
  note_shown(screen);
}

namespace {

class SdlHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void TearDown() override {
    std::vector<std::thread> done;
    {
      std::lock_guard lock(acts_mutex);
      done.swap(acts);
    }
    for (std::thread& t : done) t.join();
    std::lock_guard lock(shown_mutex);
    shown_pixels.clear();
    shown_count = 0;
  }
  // Runs `game` in the game thread of the real program's host; returns the
  // exit status.
  static int run(const std::function<void()>& game) {
    return run_sdl_program([&] {
      game_tid = gettid();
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

// The statement held by Pause started before the game was seen asleep in
// it, and ended after the key that ends it, promptly. That statement is the
// one the key came in: the key goes in a while after the game thread is
// seen asleep (a pause that lets the game go on by itself shows by then),
// and `pressed` is set before it, so the game's loop looks at it next. (Not
// the longest statement: on a busy machine the game thread can be held
// longer than the pause between two looks at the keys.)
TEST_F(SdlHostTest, PauseHoldsTheGameUntilTheNextKeyPressWhichIsNotQueued) {
  bool checked = false;
  EXPECT_EQ(run([&] {
              display_frame();  // the hand-over: from here on the game presents
              std::atomic<bool> pressed = false;
              Clock::time_point asleep, key;
              press(SDLK_PAUSE);
              when(
                  [&] {
                    if (!game_asleep()) return false;
                    asleep = Clock::now();
                    return true;
                  },
                  [&] {
                    std::this_thread::sleep_for(100ms);
                    key = Clock::now();
                    pressed = true;
                    press(SDLK_x, 0, 'x');
                  });
              Clock::time_point held_start, held_end;
              for (const auto end = Clock::now() + 20s; !pressed && Clock::now() < end;) {
                held_start = Clock::now();
                statement();
                held_end = Clock::now();
              }
              ASSERT_TRUE(pressed);
              EXPECT_LT(held_start, asleep) << "the game was not held by the pause";
              EXPECT_GT(held_end, key) << "the pause ended before the key";
              EXPECT_LT(held_end - key, 500ms) << "the key did not end the pause";
              // Nor does a later event pass take the key for the game.
              for (const auto end = Clock::now() + 100ms; Clock::now() < end;) statement();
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
    Clock::duration waited{};
    EXPECT_EQ(run([&] {
                stop();
                const auto start = Clock::now();
                wait_seconds(20);  // the stop does not wait for the end of the sleep
                waited = Clock::now() - start;
                statement();
                ran_on = true;
              }),
              0)
        << name;
    EXPECT_FALSE(ran_on) << name;
    EXPECT_LT(waited, 1s) << name;
  }
}

TEST_F(SdlHostTest, ErrorBoxAnsweredByKeysThatNeverReachTheGame) {
  bool after_no = false;
  EXPECT_EQ(
      run([&] {
        when_shown(runtime_error_box(53, 7, "File not found"), [] { press(SDLK_y, 0, 'y'); });
        EXPECT_TRUE(current_host()->error_box(53, 7, "File not found"));
        when_shown(runtime_error_box(62, 8, "Input past end of file"), [] { press(SDLK_RETURN, 0, 13); });
        EXPECT_TRUE(current_host()->error_box(62, 8, "Input past end of file"));
        // The answer came from the event pass that took the key.
        EXPECT_EQ(read_key(), "");
        EXPECT_FALSE(key_held('y'));
        EXPECT_FALSE(key_held(13));
        when_shown(runtime_error_box(9, 9, "Subscript out of range"), [] { press(SDLK_ESCAPE, 0, 27); });
        current_host()->error_box(9, 9, "Subscript out of range");  // No: the stop
        after_no = true;
      }),
      0);
  EXPECT_FALSE(after_no);
}

// The signals that stop the program: SIGTERM, SIGINT and SIGHUP (the
// terminal closed).
struct StopSignal {
  const char* name;
  int number;
};
constexpr StopSignal kStopSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};

// Each is the close button's stop, in a wait, in a box and while paused.
TEST_F(SdlHostTest, TerminationSignalsStopTheGameAtItsNextStep) {
  struct State {
    const char* name;
    std::function<void()> enter;
  };
  const std::vector<State> states = {
      {"in a wait", [] { wait_seconds(20); }},
      {"in an error box", [] { current_host()->error_box(53, 1, "File not found"); }},
      {"while paused",
       [] {
         press(SDLK_PAUSE);
         for (;;) statement();
       }},
  };
  for (const StopSignal& sig : kStopSignals) {
    for (const State& state : states) {
      SCOPED_TRACE(std::string(sig.name) + " " + state.name);
      bool ran_on = false;
      std::atomic<Clock::time_point> sent{};
      EXPECT_EQ(run([&] {
                  when_asleep([&] {
                    sent = Clock::now();
                    kill(getpid(), sig.number);
                  });
                  state.enter();
                  statement();
                  ran_on = true;
                }),
                0);
      EXPECT_FALSE(ran_on);
      EXPECT_LT(Clock::now() - sent.load(), 1s);
    }
  }
}

// Signals that end nothing: SIGPIPE, and a SIGHUP that the program was
// started to ignore (under nohup). The wait it came in runs to its end and
// the game goes on.
TEST_F(SdlHostTest, SigpipeAndASighupIgnoredFromTheStartEndNothing) {
  for (const bool hangup : {false, true}) {
    const int number = hangup ? SIGHUP : SIGPIPE;
    SCOPED_TRACE(hangup ? "SIGHUP ignored from the start" : "SIGPIPE");
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (hangup) {
      ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
    }
    bool ran_on = false;
    EXPECT_EQ(run([&] {
                when_asleep([number] { kill(getpid(), number); });
                wait_seconds(1);
                statement();
                ran_on = true;
              }),
              0);
    EXPECT_TRUE(ran_on);
    if (hangup) sigaction(SIGHUP, &before, nullptr);
  }
}

// A game thread held inside one statement does not hold the program after
// a stop.
TEST_F(SdlHostTest, StopEndsTheProgramWhileTheGameIsHeldInAStatement) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const StopSignal& sig : kStopSignals) {
    EXPECT_EXIT(
        {
          std::atomic<Clock::time_point> sent{};
          run([&] {
            when_asleep([&] {
              sent = Clock::now();
              kill(getpid(), sig.number);
            });
            std::this_thread::sleep_for(20s);  // a read that never answers
          });
          std::_Exit(Clock::now() - sent.load() < 5s ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << sig.name;
  }
}

// A save that is slow to reach the disk, or that waits for the lock that
// another program holds on its file (the bound: a second), is waited for:
// the stop that comes in the middle of it ends the program after it, with
// the new file whole under each of its names.
TEST_F(SdlHostTest, StopWaitsForASaveHeldLongerThanTheGrace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test's child runs this body again: it takes the parent's file.
  const char* kFileVariable = "VALKORE_TEST_SLOW_SAVE";
  if (!std::getenv(kFileVariable)) {
    const fs::path mine = fs::temp_directory_path() / ("valkore_slow_save_" + std::to_string(getpid()));
    setenv(kFileVariable, mine.c_str(), 1);
  }
  const fs::path file = std::getenv(kFileVariable);
  const fs::path other_name = file.string() + ".link";
  for (const bool locked : {false, true}) {
    const char* hold = locked ? "a lock held" : "a slow sync";
    for (const StopSignal& sig : kStopSignals) {
      std::ofstream(file) << "old";
      fs::remove(other_name);
      // A second name: saved in place, where the lock is taken.
      if (locked) fs::create_hard_link(file, other_name);
      EXPECT_EXIT(
          {
            // Another program's lock, on a description of its own.
            const int other = locked ? ::open(file.c_str(), O_RDONLY) : -1;
            if (locked && ::flock(other, LOCK_SH) != 0) std::_Exit(2);
            core::set_save_fault([locked](core::SaveStep step) {
              if (!locked && step == core::SaveStep::sync) std::this_thread::sleep_for(1500ms);
              return 0;
            });
            bool ran_on = false;
            run([&] {
              open_file(file.string(), FileMode::write, 1);
              write_text_to_file(1, 7);
              when(core::save_in_progress, [&] { kill(getpid(), sig.number); });
              close_file(1);
              statement();
              ran_on = true;
            });
            // The program ends here, or at the end of the save without its
            // game thread: status 0 either way.
            std::_Exit(ran_on ? 1 : 0);
          },
          ::testing::ExitedWithCode(0), "")
          << hold << ", " << sig.name;
      EXPECT_EQ(testing::read_file(file), " 7 \r\n") << hold << ", " << sig.name;
      if (locked) {
        EXPECT_EQ(testing::read_file(other_name), " 7 \r\n") << hold << ", " << sig.name;
      }
    }
  }
  fs::remove(file);
  fs::remove(other_name);
  unsetenv(kFileVariable);
}

// Before anything is presented the box shows over black, in the default
// palette.
TEST_F(SdlHostTest, ErrorBoxBeforeTheFirstPresentationIsDrawnInTheDefaultPalette) {
  EXPECT_EQ(run([&] {
              // Answered once shown as expected; never, and the test fails, otherwise.
              when_shown(runtime_error_box(53, 13, "File not found"), [] { press(SDLK_y, 0, 'y'); });
              EXPECT_TRUE(current_host()->error_box(53, 13, "File not found"));
            }),
            0);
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
              when_shown(box, [&] { click(layout.buttons[0]); });  // Yes, in the window
              EXPECT_TRUE(current_host()->error_box(76, 3, "Path not found"));
              when_shown(box, [&] { click(layout.buttons[1]); });
              current_host()->error_box(76, 3, "Path not found");
              after_no = true;
            }),
            0);
  EXPECT_FALSE(after_no);
}

TEST_F(SdlHostTest, CriticalBoxEndsTheProgramWithStatus0) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run([] {
                when_shown(critical_error_box(5), [] { press(SDLK_RETURN, 0, 13); });
                current_host()->critical_error(5);
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(SdlHostTest, MemoryRunningOutInTheGameIsTheCriticalBox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run([] {
                when_shown(critical_error_box(kMemText), [] { press(SDLK_RETURN, 0, 13); });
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
