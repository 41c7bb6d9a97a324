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
#include <fstream>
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
#include "tests/support/files.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace valkore {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kFullRootWidth = 1024, kFullRootHeight = 768;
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
          const std::string& dir = "", int out_fd = -1, const std::string& err_file = "") {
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
      if (!err_file.empty()) dup2(open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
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

// An X server of its own on a free display; its name, or "" when it did not
// start.
std::string start_xvfb(std::unique_ptr<Process>& server, int width, int height) {
  const auto xvfb = find_program("Xvfb");
  if (!xvfb) return "";
  int fds[2];
  if (pipe(fds) != 0) return "";
  server = std::make_unique<Process>(
      std::vector<std::string>{*xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0",
                               std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten",
                               "tcp"},
      std::vector<std::string>{}, "", fds[1]);
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  return number.empty() ? "" : ":" + number;
}

class ProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { start_server(kFullRootWidth, kFullRootHeight); }
  static void start_server(int width, int height) {
    if (!find_program("Xvfb")) return;
    root_width_ = width;
    root_height_ = height;
    std::unique_ptr<Process> server;
    display_name_ = start_xvfb(server, width, height);
    ASSERT_FALSE(display_name_.empty()) << "Xvfb did not start";
    xvfb_ = server.release();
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
    Shot s{root_width_, root_height_, {}};
    XImage* img =
        XGetImage(display_, DefaultRootWindow(display_), 0, 0, root_width_, root_height_, AllPlanes, ZPixmap);
    if (!img) return {};
    s.pixels.resize(static_cast<size_t>(root_width_) * root_height_);
    for (int y = 0; y < root_height_; ++y) {
      for (int x = 0; x < root_width_; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        s.pixels[static_cast<size_t>(y) * root_width_ + x] = {
            static_cast<uint8_t>((p & img->red_mask) >> 16), static_cast<uint8_t>((p & img->green_mask) >> 8),
            static_cast<uint8_t>(p & img->blue_mask)};
      }
    }
    XDestroyImage(img);
    return s;
  }
  // The program beside a data folder of its own: none, or the built one
  // without score.txt.
  class GameFolder : public testing::TempFolder {
   public:
    explicit GameFolder(bool with_data) {
      fs::copy_file(program(), path() / "valkore");
      if (with_data) {
        fs::copy(fs::path(VALKORE_BINARY_DIR) / "datavalkore", path() / "datavalkore",
                 fs::copy_options::recursive);
        fs::remove(path() / "datavalkore" / "score.txt");
      }
    }
  };
  // The boxes the game shows before its first frame when started in `folder`.
  static std::vector<HeadlessHost::BoxEvent> boxes_in(const fs::path& folder) {
    const fs::path home = fs::current_path();
    fs::current_path(folder);
    HeadlessHost host;
    host.on_present = [&](int) { host.request_stop(); };
    reset_world();
    platform_start(&host);
    run_game();
    platform_start(nullptr);
    fs::current_path(home);
    return host.boxes();
  }
  // A box as it shows before the first frame: over black.
  static Image box_picture(const HeadlessHost::BoxEvent& b) {
    const sdl::Box box = sdl::runtime_error_box(b.number, b.line, b.description);
    Image picture{kScreenWidth, kScreenHeight, -1, std::vector<uint8_t>(kScreenWidth * kScreenHeight, 0)};
    sdl::draw_box(picture, box, sdl::layout_box(box, kScreenWidth, kScreenHeight), sdl::box_font());
    return picture;
  }
  // The picture full screen, or 1:1 in the window wherever that is.
  bool shows(const Shot& s, const Image& picture) {
    if (s.pixels.empty()) return false;
    if (shows_doubled(s, picture)) return true;
    const Window w = game_window();
    int ox = 0, oy = 0;
    Window child;
    if (!w || !XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &ox, &oy, &child))
      return false;
    if (ox < 0 || oy < 0 || ox + kScreenWidth > s.width || oy + kScreenHeight > s.height) return false;
    const Palette& pal = vga_palette();
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        if (!(s.at(ox + x, oy + y) == pal[picture.at(x, y)])) return false;
      }
    }
    return true;
  }
  bool wait_shown(const Image& picture, std::chrono::milliseconds timeout = 5s) {
    const auto end = Clock::now() + timeout;
    for (;;) {
      if (shows(screenshot(), picture)) return true;
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(30ms);
    }
  }
  // Keys go to the game's window (in the window there is no window manager
  // to give it the focus).
  void focus_game() {
    const Window w = game_window();
    if (!w) return;
    xdotool({"mousemove", "--window", std::to_string(w), "100", "100"});
    xdotool({"windowfocus", std::to_string(w)});
  }
  int window_width() {
    XWindowAttributes attrs{};
    const Window w = game_window();
    return w && XGetWindowAttributes(display_, w, &attrs) ? attrs.width : 0;
  }
  bool wait_for_window_width(int width, std::chrono::milliseconds timeout = 5s) {
    const auto end = Clock::now() + timeout;
    while (window_width() != width) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  void alt_enter() { xdotool({"key", "alt+Return"}); }
  // Alt+Enter until the window is `width` wide: with no window manager the
  // focus the last switch moved can take one press (seen now and then
  // under load). For tests of what the switch shows, not of the keys.
  bool switch_display_to(int width) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      focus_game();
      alt_enter();
      if (wait_for_window_width(width, 3s)) return true;
    }
    return false;
  }
  // A picture that is no check screen (nor black).
  bool wait_for_attract(std::chrono::milliseconds timeout = 12s) {
    const Reference& ref = reference();
    const auto end = Clock::now() + timeout;
    for (;;) {
      const Shot shot = screenshot();
      if (!shot.pixels.empty() && !all_black(shot) &&
          std::none_of(ref.check_screens.begin(), ref.check_screens.end(),
                       [&](const Image& img) { return shows(shot, img); }))
        return true;
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(100ms);
    }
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
  static inline int root_width_ = kFullRootWidth, root_height_ = kFullRootHeight;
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
  const GameFolder folder(false);
  const std::vector<HeadlessHost::BoxEvent> boxes = boxes_in(folder.path());
  ASSERT_GE(boxes.size(), 2u);

  auto game = start_in(folder.path().string(), {"SDL_AUDIODRIVER=dummy"});
  ASSERT_NE(wait_for_window(10s), 0u);
  const auto wait_for_box = [&](size_t i) { return wait_shown(box_picture(boxes[i])); };
  ASSERT_TRUE(wait_for_box(0)) << "the first box is not shown";
  tap("y");
  ASSERT_TRUE(wait_for_box(1)) << "Y did not answer the first box";
  const sdl::Box box = sdl::runtime_error_box(boxes[1].number, boxes[1].line, boxes[1].description);
  const sdl::Rect no = sdl::layout_box(box, kScreenWidth, kScreenHeight).buttons[1];
  const int x = (kFullRootWidth - 640) / 2 + 2 * (no.x + no.w / 2),
            y = (kFullRootHeight - 600) / 2 + 2 * (no.y + no.h / 2);
  xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  xdotool({"click", "1"});
  EXPECT_EQ(game->wait_for(3s), 0);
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

// With score.txt missing the boxes come before the first frame: each shows
// readable over black, in the state it starts in and after Alt+Enter (on a
// 1024 by 768 screen full screen, then the window; on 800 by 480 the window
// only, as no mode holds the doubled picture).
class SmallScreenTest : public ProgramTest {
 protected:
  static void SetUpTestSuite() { start_server(800, 480); }
};

TEST_F(ProgramTest, BoxesBeforeTheFirstFrameAreReadableFullScreenAndAfterAltEnter) {
  const GameFolder folder(true);
  const std::vector<HeadlessHost::BoxEvent> boxes = boxes_in(folder.path());
  ASSERT_GE(boxes.size(), 3u);
  auto game = start_in(folder.path().string(), {"SDL_AUDIODRIVER=dummy"});
  ASSERT_NE(wait_for_window(10s), 0u);
  ASSERT_TRUE(wait_shown(box_picture(boxes[0]))) << "the first box is not readable";
  EXPECT_EQ(window_width(), 1024);
  focus_game();
  alt_enter();
  ASSERT_TRUE(wait_for_window_width(320));
  focus_game();
  ASSERT_TRUE(wait_shown(box_picture(boxes[0]))) << "not readable in the window";
  tap("y");
  ASSERT_TRUE(wait_shown(box_picture(boxes[1]))) << "the second box is not readable in the window";
  ASSERT_TRUE(switch_display_to(1024));
  ASSERT_TRUE(wait_shown(box_picture(boxes[1]))) << "not readable full screen again";
  tap("Return");
  EXPECT_TRUE(wait_shown(box_picture(boxes[2])));
  kill(game->pid(), SIGTERM);
  EXPECT_EQ(game->wait_for(2s), 0);
}

TEST_F(SmallScreenTest, BoxesBeforeTheFirstFrameAreReadableInTheWindow) {
  const GameFolder folder(true);
  const std::vector<HeadlessHost::BoxEvent> boxes = boxes_in(folder.path());
  ASSERT_GE(boxes.size(), 2u);
  auto game = start_in(folder.path().string(), {"SDL_AUDIODRIVER=dummy"});
  ASSERT_NE(wait_for_window(10s), 0u);
  ASSERT_TRUE(wait_shown(box_picture(boxes[0]))) << "the first box is not readable";
  EXPECT_EQ(window_width(), 320);
  focus_game();
  alt_enter();  // no mode holds the doubled picture: the window stays
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(wait_shown(box_picture(boxes[0]))) << "not readable after Alt+Enter";
  tap("Return");  // Enter without Alt answers
  EXPECT_TRUE(wait_shown(box_picture(boxes[1]))) << "the second box is not readable";
  kill(game->pid(), SIGTERM);
  EXPECT_EQ(game->wait_for(2s), 0);
}

// Alt+Enter pressed 99 times 3 ms apart, again and again: each switch of the
// display moves the input focus, which made SDL forget Alt, and the next
// Enter answered the box Yes. Only the box's own keys answer it.
TEST_F(ProgramTest, AltEnterBurstsNeverAnswerABox) {
  const GameFolder folder(true);
  const std::vector<HeadlessHost::BoxEvent> boxes = boxes_in(folder.path());
  ASSERT_GE(boxes.size(), 2u);
  auto game = start_in(folder.path().string(), {"SDL_AUDIODRIVER=dummy"});
  ASSERT_NE(wait_for_window(10s), 0u);
  const Image first = box_picture(boxes[0]);
  ASSERT_TRUE(wait_shown(first));
  std::vector<std::string> burst = {"key", "--delay", "3"};
  for (int i = 0; i < 99; ++i) burst.push_back("alt+Return");
  for (int round = 0; round < 8; ++round) {
    focus_game();
    xdotool(burst);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(wait_shown(first, 2s)) << "burst " << round << " answered the box";
  }
  focus_game();
  tap("y");
  EXPECT_TRUE(wait_shown(box_picture(boxes[1]))) << "Y no longer answers";
  kill(game->pid(), SIGTERM);
  EXPECT_EQ(game->wait_for(2s), 0);
}

// xdotool's key holds Esc for 12 ms: pressed and released within one event
// pass of the program, it still counts for the attract page's next read.
TEST_F(ProgramTest, EscTappedOnTheAttractPagesEndsTheProgram) {
  auto game = start({"SDL_AUDIODRIVER=dummy"});
  ASSERT_NE(wait_for_window(10s), 0u);
  ASSERT_TRUE(wait_for_attract());
  for (int i = 0; i < 3 && game->running(); ++i) {
    xdotool({"key", "Escape"});
    if (game->wait_for(500ms)) break;
  }
  EXPECT_EQ(game->wait_for(1s), 0) << "three taps of Esc were ignored";
}

// The window's close button and SIGTERM end the program within a second in
// every state.
enum class State { check_screen, check_screen_window, attract, stage, paused, box, box_window };
struct StopCase {
  const char* name;
  State state;
  bool signal;  // SIGTERM, else the close button
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
class StopTest : public ProgramTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, EndsWithinASecond) {
  const StopCase& c = GetParam();
  const bool boxed = c.state == State::box || c.state == State::box_window;
  std::optional<GameFolder> folder;
  std::unique_ptr<Process> game;
  if (boxed) {
    folder.emplace(true);
    const std::vector<HeadlessHost::BoxEvent> boxes = boxes_in(folder->path());
    ASSERT_FALSE(boxes.empty());
    game = start_in(folder->path().string(), {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(wait_shown(box_picture(boxes[0]), 10s));
  } else {
    game = start({"SDL_AUDIODRIVER=dummy"});
    ASSERT_FALSE(wait_for_picture(10s).pixels.empty());
  }
  if (c.state == State::check_screen_window || c.state == State::box_window) {
    focus_game();
    alt_enter();
    ASSERT_TRUE(wait_for_window_width(320));
    // The window has its size before the switch is over: a close sent in
    // the middle of SDL's mode change can be lost, so let it finish.
    std::this_thread::sleep_for(300ms);
  }
  if (c.state == State::attract || c.state == State::stage || c.state == State::paused) {
    ASSERT_TRUE(wait_for_attract());
    focus_game();
  }
  if (c.state == State::stage) {
    tap("space");
    std::this_thread::sleep_for(4s);  // the take-off: about 2.5 s
  }
  if (c.state == State::paused) {
    tap("Pause");
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(game->running());
  const auto start = Clock::now();
  if (c.signal) {
    kill(game->pid(), SIGTERM);
  } else {
    click_close_button(game_window());
  }
  EXPECT_EQ(game->wait_for(1s), 0);
  EXPECT_LT(Clock::now() - start, 1s);
}

INSTANTIATE_TEST_SUITE_P(
    EveryState, StopTest,
    ::testing::Values(
        StopCase{"CheckScreenSigterm", State::check_screen, true},
        StopCase{"CheckScreenInTheWindowClose", State::check_screen_window, false},
        StopCase{"AttractSigterm", State::attract, true}, StopCase{"StageSigterm", State::stage, true},
        StopCase{"StageClose", State::stage, false}, StopCase{"PausedSigterm", State::paused, true},
        StopCase{"PausedClose", State::paused, false}, StopCase{"BoxSigterm", State::box, true},
        StopCase{"BoxClose", State::box, false}, StopCase{"BoxInTheWindowSigterm", State::box_window, true}),
    [](const auto& info) { return std::string(info.param.name); });

// No X display: status 100 and one line on stderr, never the terminal
// drivers SDL would fall back to (the framebuffer is kept out of reach).
TEST(Program, NoDisplayEndsWithStatus100AndOneLine) {
  for (const char* display : {"DISPLAY=", "DISPLAY=:987"}) {
    SCOPED_TRACE(display);
    const testing::TempFolder dir;
    const fs::path err = dir.path() / "stderr";
    {
      Process game(
          {std::string(VALKORE_BINARY_DIR) + "/valkore"},
          {display, "SDL_VIDEODRIVER=", "SDL_FBDEV=/nonexistent", "SDL_AUDIODRIVER=dummy", kLeakSuppressions},
          "/", -1, err.string());
      EXPECT_EQ(game.wait_for(10s), 100);
    }
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "valkore: no display: DISPLAY is not set or cannot be opened\n");
  }
}

// The X server going away under the running program ends it with status 100.
TEST(Program, DisplayGoingAwayEndsWithStatus100) {
  if (!find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  const testing::TempFolder dir;
  const fs::path err = dir.path() / "stderr";
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<Process> server;
    const std::string display = start_xvfb(server, 1024, 768);
    ASSERT_FALSE(display.empty());
    Process game({std::string(VALKORE_BINARY_DIR) + "/valkore"},
                 {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", kLeakSuppressions}, "/", -1, err.string());
    std::this_thread::sleep_for(1500ms);           // the check screen
    if (!game.running() && attempt < 4) continue;  // the server refused the connection
    ASSERT_TRUE(game.running());
    kill(server->pid(), SIGKILL);
    EXPECT_EQ(game.wait_for(3s), 100);
    break;
  }
  std::ifstream in(err);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "valkore: the display went away\n");
}

}  // namespace
}  // namespace valkore
