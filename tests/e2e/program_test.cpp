// The program valkore end to end, in an X server of its own (Xvfb, a
// 1024 by 768 screen, so the game goes full screen), with the dummy audio
// driver: its first picture is the check screen as the headless host renders
// it, doubled and centred; Esc in the attract pages ends it with status 0;
// a video or audio driver that cannot start gives its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/sections.h"
#include "game/state/state.h"
#include "platform/headless/headless_host.h"
#include "platform/platform.h"
#include "platform/sdl/box_font.h"
#include "platform/sdl/error_box.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace valkore {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRootWidth = 1024, kRootHeight = 768;
// For a build with the sanitizers: the system libraries' own leaks.
const std::string kLeakSuppressions = "LSAN_OPTIONS=suppressions=" VALKORE_SOURCE_DIR "/tests/e2e/lsan.supp";

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    const size_t end = std::min(p.find(':', start), p.size());
    const fs::path candidate = fs::path(p.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return std::nullopt;
}

// A child process, with extra environment settings and a working directory.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& dir = "", int out_fd = -1) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) envs.emplace_back(*e);
    for (const std::string& kv : env) {
      const std::string key = kv.substr(0, kv.find('=') + 1);
      std::erase_if(envs, [&](const std::string& s) { return s.starts_with(key); });
      if (kv.back() != '=') envs.push_back(kv);  // "NAME=" removes NAME
    }
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
      if (out_fd < 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
      }
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
  }
  ~Process() {
    if (running()) {
      kill(pid_, SIGKILL);
      wait_for(5s);
    }
  }
  pid_t pid() const { return pid_; }
  bool running() { return pid_ > 0 && !status_ && !poll_exit(); }
  // The exit status (its low byte, as a POSIX parent sees it), or nothing
  // while it still runs after `timeout`.
  std::optional<int> wait_for(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!poll_exit() && Clock::now() < end) std::this_thread::sleep_for(10ms);
    return status_;
  }

 private:
  bool poll_exit() {
    if (status_) return true;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return true;
  }
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The check screen's pictures as the headless host has them: every distinct
// screen image between the start and the game's first presented frame.
struct Reference {
  std::vector<Image> check_screens;
  bool loads_sounds = false;
};

const Reference& reference() {
  static const Reference ref = [] {
    Reference r;
    HeadlessHost host;
    host.on_poll = [&] {
      const Image& s = screen_image();
      if (s.width != kScreenWidth || s.height != kScreenHeight) return;
      if (!r.check_screens.empty() && r.check_screens.back().pixels == s.pixels) return;
      r.check_screens.push_back(s);
    };
    host.on_present = [&](int) { host.request_stop(); };
    reset_world();
    platform_start(&host);
    run_game();  // the build folder holds datavalkore/
    platform_start(nullptr);
    r.loads_sounds = !host.loaded_sounds().empty();
    // Drop the blank screens before the check screen.
    std::erase_if(r.check_screens, [](const Image& img) {
      return std::all_of(img.pixels.begin(), img.pixels.end(), [](uint8_t p) { return p == 0; });
    });
    return r;
  }();
  return ref;
}

class ProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto xvfb = find_program("Xvfb");
    if (!xvfb) return;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = new Process(
        {*xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0",
         std::to_string(kRootWidth) + "x" + std::to_string(kRootHeight) + "x24", "-nolisten", "tcp"},
        {}, "", fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_name_ = ":" + number;
  }
  static void TearDownTestSuite() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    delete xvfb_;
    xvfb_ = nullptr;
  }
  void SetUp() override {
    if (!xvfb_) GTEST_SKIP() << "Xvfb is not installed";
    if (!display_) {
      for (int i = 0; i < 50 && !display_; ++i) {
        display_ = XOpenDisplay(display_name_.c_str());
        if (!display_) std::this_thread::sleep_for(20ms);
      }
      ASSERT_NE(display_, nullptr);
    }
  }

  static std::string program() { return std::string(VALKORE_BINARY_DIR) + "/valkore"; }

  // Starts the program (the built one, or a copy in `folder`) from "/": it
  // must find its data beside itself. The X
  // server here now and then refuses a connection; a start that fails on
  // that (status 100 at once) is tried again.
  std::unique_ptr<Process> start(const std::vector<std::string>& env) {
    return start_in(VALKORE_BINARY_DIR, env);
  }
  std::unique_ptr<Process> start_in(const std::string& folder, const std::vector<std::string>& env) {
    for (int attempt = 0;; ++attempt) {
      std::vector<std::string> e = {"DISPLAY=" + display_name_, kLeakSuppressions};
      e.insert(e.end(), env.begin(), env.end());
      auto p = std::make_unique<Process>(std::vector<std::string>{folder + "/valkore"}, e, "/");
      // Started once its window is there, or once it has ended otherwise.
      const auto end = Clock::now() + 10s;
      while (p->running() && !game_window() && Clock::now() < end) std::this_thread::sleep_for(20ms);
      if (attempt == 4 || p->wait_for(0ms) != kStatusPlatformFailed) return p;
    }
  }

  // xdotool against our server, tried again when the connection fails.
  void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {*find_program("xdotool")};
    argv.insert(argv.end(), args.begin(), args.end());
    for (int attempt = 0; attempt < 5; ++attempt) {
      Process p(argv, {"DISPLAY=" + display_name_});
      if (p.wait_for(5s) == 0) return;
    }
    FAIL() << "xdotool " << args[0] << " failed";
  }
  void tap(const std::string& key) {
    xdotool({"keydown", key});
    std::this_thread::sleep_for(150ms);  // held across an event pass of the program
    xdotool({"keyup", key});
  }

  // The top-level window called "Untitled", or 0.
  Window game_window() {
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(display_, root, &root, &parent, &children, &n)) {
      for (unsigned i = 0; i < n && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display_, children[i], &name) && name) {
          if (std::string(name) == "Untitled") found = children[i];
          XFree(name);
        }
      }
      if (children) XFree(children);
    }
    return found;
  }
  Window wait_for_window(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    for (;;) {
      if (Window w = game_window()) return w;
      if (Clock::now() > end) return 0;
      std::this_thread::sleep_for(50ms);
    }
  }

  struct Shot {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  };
  Shot screenshot() {
    Shot s{kRootWidth, kRootHeight, {}};
    XImage* img =
        XGetImage(display_, DefaultRootWindow(display_), 0, 0, kRootWidth, kRootHeight, AllPlanes, ZPixmap);
    if (!img) return {};
    s.pixels.resize(static_cast<size_t>(kRootWidth) * kRootHeight);
    for (int y = 0; y < kRootHeight; ++y) {
      for (int x = 0; x < kRootWidth; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        s.pixels[static_cast<size_t>(y) * kRootWidth + x] = {static_cast<uint8_t>((p & img->red_mask) >> 16),
                                                             static_cast<uint8_t>((p & img->green_mask) >> 8),
                                                             static_cast<uint8_t>(p & img->blue_mask)};
      }
    }
    XDestroyImage(img);
    return s;
  }
  // The first screenshot that is not all black, or an empty one after `timeout`.
  Shot wait_for_picture(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    for (;;) {
      Shot shot = screenshot();
      if (!shot.pixels.empty() && !all_black(shot)) return shot;
      if (Clock::now() > end) return {};
      std::this_thread::sleep_for(20ms);
    }
  }
  // What the window manager sends when the window's close button is clicked.
  void click_close_button(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &e);
    XFlush(display_);
  }
  static bool all_black(const Shot& s) {
    return std::all_of(s.pixels.begin(), s.pixels.end(), [](Rgb c) { return c == Rgb{0, 0, 0}; });
  }
  // The picture doubled to 640 by 600 and centred in black borders.
  static bool shows_doubled(const Shot& s, const Image& picture) {
    const Palette& pal = vga_palette();
    const int ox = (s.width - 640) / 2, oy = (s.height - 600) / 2;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        const bool inside = x >= ox && x < ox + 640 && y >= oy && y < oy + 600;
        const Rgb want = inside ? pal[picture.at((x - ox) / 2, (y - oy) / 2)] : Rgb{0, 0, 0};
        if (!(s.at(x, y) == want)) return false;
      }
    }
    return true;
  }

  static constexpr int kStatusPlatformFailed = 100;
  static inline Process* xvfb_ = nullptr;
  static inline std::string display_name_;
  static inline Display* display_ = nullptr;
};

TEST_F(ProgramTest, ShowsTheCheckScreenFirstAndEndsOnEscInTheAttractPages) {
  const Reference& ref = reference();
  ASSERT_FALSE(ref.check_screens.empty());
  auto game = start({"SDL_AUDIODRIVER=dummy"});
  const Window w = wait_for_window(10s);
  ASSERT_NE(w, 0u) << "no window";

  // The first picture that is not blank is one of the check screen's.
  Shot shot;
  const auto end = Clock::now() + 6s;
  while ((shot = screenshot()).pixels.empty() || all_black(shot)) {
    ASSERT_LT(Clock::now(), end) << "the screen stayed black";
    ASSERT_TRUE(game->running());
    std::this_thread::sleep_for(20ms);
  }
  const auto shown = std::find_if(ref.check_screens.begin(), ref.check_screens.end(),
                                  [&](const Image& img) { return shows_doubled(shot, img); });
  EXPECT_NE(shown, ref.check_screens.end()) << "the first picture is not the check screen";

  // Wait for the attract pages (a picture that is no check screen).
  const auto attract_end = Clock::now() + 10s;
  for (;;) {
    shot = screenshot();
    if (!shot.pixels.empty() && std::none_of(ref.check_screens.begin(), ref.check_screens.end(),
                                             [&](const Image& img) { return shows_doubled(shot, img); })) {
      break;
    }
    ASSERT_LT(Clock::now(), attract_end) << "no attract page";
    std::this_thread::sleep_for(100ms);
  }
  // Pause holds the picture until the next key press.
  tap("Pause");
  std::this_thread::sleep_for(200ms);
  const Shot paused = screenshot();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(screenshot().pixels == paused.pixels) << "the game went on while paused";
  tap("x");
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(screenshot().pixels == paused.pixels) << "the game stayed paused";

  // Alt+Enter: the screen's one mode is 4:3 and already in use, so the step
  // after full screen is the 320 by 300 window.
  xdotool({"keydown", "alt"});
  tap("Return");
  xdotool({"keyup", "alt"});
  const auto window_end = Clock::now() + 5s;
  XWindowAttributes attrs{};
  while (Clock::now() < window_end) {
    if (Window now = game_window(); now && XGetWindowAttributes(display_, now, &attrs) && attrs.width == 320)
      break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(attrs.width, 320);
  EXPECT_EQ(attrs.height, 300);

  xdotool({"windowfocus", std::to_string(game_window())});
  tap("Escape");
  EXPECT_EQ(game->wait_for(5s), 0);
}

// Until the game presents its first frame the platform thread shows the
// screen image itself, also while the game waits: each "OK" of the check
// screen shows as soon as it is printed, one a second, and the last one
// stays a second before the attract pages.
TEST_F(ProgramTest, CheckScreenShowsEachAnswerWhileTheGameWaits) {
  const Reference& ref = reference();
  // The pictures that stand a second each (no "OK", then one to four): the
  // screen image at each of the headless game's waits.
  struct WaitRecorder : HeadlessHost {
    std::vector<Image> waits;
    void sleep_ms(double ms) override {
      if (ms >= 1000) waits.push_back(screen_image());
      HeadlessHost::sleep_ms(ms);
    }
  } host;
  host.on_present = [&](int) { host.request_stop(); };
  reset_world();
  platform_start(&host);
  run_game();
  platform_start(nullptr);
  const std::vector<Image>& steps = host.waits;
  ASSERT_EQ(steps.size(), 5u);
  auto game = start({"SDL_AUDIODRIVER=dummy"});
  ASSERT_NE(wait_for_window(10s), 0u) << "no window";
  std::vector<std::optional<Clock::time_point>> first_seen(steps.size()), last_seen(steps.size());
  const auto end = Clock::now() + 12s;
  bool attract = false;
  while (!attract && Clock::now() < end && game->running()) {
    const Shot shot = screenshot();
    const auto now = Clock::now();
    if (shot.pixels.empty() || all_black(shot)) continue;
    size_t i = 0;
    while (i < steps.size() && !shows_doubled(shot, steps[i])) ++i;
    if (i < steps.size()) {
      if (!first_seen[i]) first_seen[i] = now;
      last_seen[i] = now;
    } else if (std::none_of(ref.check_screens.begin(), ref.check_screens.end(),
                            [&](const Image& img) { return shows_doubled(shot, img); })) {
      attract = true;
    }
  }
  ASSERT_TRUE(attract) << "no attract page";
  for (size_t i = 0; i < steps.size(); ++i) ASSERT_TRUE(first_seen[i]) << "step " << i << " never shown";
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  for (size_t i = 1; i < steps.size(); ++i) {
    EXPECT_NEAR(ms(*first_seen[i] - *first_seen[i - 1]), 1000, 300) << "step " << i;
  }
  EXPECT_GT(ms(*last_seen[4] - *first_seen[4]), 600) << "the fourth OK did not stay";
  xdotool({"windowfocus", std::to_string(game_window())});
  tap("Escape");
  EXPECT_EQ(game->wait_for(5s), 0);
}

TEST_F(ProgramTest, CloseButtonAndCtrlBreakEndTheProgram) {
  for (const bool close_button : {true, false}) {
    SCOPED_TRACE(close_button ? "close button" : "Ctrl+Break");
    auto game = start({"SDL_AUDIODRIVER=dummy"});
    const Window w = wait_for_window(10s);
    ASSERT_NE(w, 0u);
    ASSERT_FALSE(wait_for_picture(6s).pixels.empty());  // the check screen: the game waits a second
    if (close_button) {
      click_close_button(w);
    } else {
      xdotool({"keydown", "ctrl"});
      tap("Pause");
      xdotool({"keyup", "ctrl"});
    }
    EXPECT_EQ(game->wait_for(3s), 0);
  }
}

// Without datavalkore/ beside the program every picture is missing: the
// boxes come one after another, drawn over the picture, answered by key or
// mouse; No ends the program.
TEST_F(ProgramTest, ErrorBoxesAnsweredByKeyAndMouse) {
  const fs::path folder = fs::temp_directory_path() / ("valkore-e2e-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::copy_file(program(), folder / "valkore", fs::copy_options::overwrite_existing);
  std::vector<HeadlessHost::BoxEvent> boxes;
  {
    const fs::path home = fs::current_path();
    fs::current_path(folder);
    HeadlessHost host;
    host.on_present = [&](int) { host.request_stop(); };
    reset_world();
    platform_start(&host);
    run_game();
    platform_start(nullptr);
    fs::current_path(home);
    boxes = host.boxes();
  }
  ASSERT_GE(boxes.size(), 2u);

  auto game = start_in(folder.string(), {"SDL_AUDIODRIVER=dummy"});
  ASSERT_NE(wait_for_window(10s), 0u);
  const auto box_picture = [&](size_t i) {
    const sdl::Box box = sdl::runtime_error_box(boxes[i].number, boxes[i].line, boxes[i].description);
    Image picture{kScreenWidth, kScreenHeight, -1, std::vector<uint8_t>(kScreenWidth * kScreenHeight, 0)};
    sdl::draw_box(picture, box, sdl::layout_box(box, kScreenWidth, kScreenHeight), sdl::box_font());
    return picture;
  };
  const auto wait_for_box = [&](size_t i) {
    const Image want = box_picture(i);
    const auto end = Clock::now() + 5s;
    while (Clock::now() < end) {
      if (shows_doubled(screenshot(), want)) return true;
      std::this_thread::sleep_for(30ms);
    }
    return false;
  };
  ASSERT_TRUE(wait_for_box(0)) << "the first box is not shown";
  tap("y");
  ASSERT_TRUE(wait_for_box(1)) << "Y did not answer the first box";
  const sdl::Box box = sdl::runtime_error_box(boxes[1].number, boxes[1].line, boxes[1].description);
  const sdl::Rect no = sdl::layout_box(box, kScreenWidth, kScreenHeight).buttons[1];
  const int x = (kRootWidth - 640) / 2 + 2 * (no.x + no.w / 2),
            y = (kRootHeight - 600) / 2 + 2 * (no.y + no.h / 2);
  xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  xdotool({"click", "1"});
  EXPECT_EQ(game->wait_for(3s), 0);
  fs::remove_all(folder);
}

TEST_F(ProgramTest, AudioDriverThatCannotOpenEndsWithStatus17) {
  if (!reference().loads_sounds) GTEST_SKIP() << "the game loads no sound yet";
  auto game = start({"SDL_AUDIODRIVER=none_such"});
  // 10001 exit status, of which a POSIX parent sees the low byte.
  EXPECT_EQ(game->wait_for(20s), 10001 & 0xFF);
}

// Needs no X server at all.
TEST(Program, VideoDriverThatCannotStartEndsWithStatus100) {
  Process game({std::string(VALKORE_BINARY_DIR) + "/valkore"},
               {"SDL_VIDEODRIVER=none_such", "DISPLAY=", kLeakSuppressions}, "/");
  EXPECT_EQ(game.wait_for(20s), 100);
}

}  // namespace
}  // namespace valkore
