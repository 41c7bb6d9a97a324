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
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/program/present_digest.h"
#include "game/sections.h"
#include "game/state/state.h"
#include "platform/headless/headless_host.h"
#include "platform/platform.h"
#include "platform/sdl/box_font.h"
#include "platform/sdl/error_box.h"
#include "tests/support/files.h"
#include "tests/support/sanitizers.h"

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

// A child process, with extra environment settings and a working directory,
// its stderr to `err_fd` when given. It never outlives the test: killed (an
// X server ended) with its object, and sent `on_orphan` if the test program
// dies first.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& dir = "", int out_fd = -1, int err_fd = -1, int on_orphan = SIGKILL) {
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
      prctl(PR_SET_PDEATHSIG, on_orphan);
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
      if (out_fd < 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
      }
      if (err_fd >= 0) dup2(err_fd, 2);
      // The signals at their defaults and none blocked, whatever the test
      // program inherited: what the child does with them is its own doing.
      for (const int number : {SIGPIPE, SIGHUP, SIGINT, SIGTERM}) signal(number, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
  }
  ~Process() { end(SIGKILL); }
  // Ends it by `signal` (SIGKILL after 10 s) and reaps it.
  void end(int signal) {
    if (!running()) return;
    kill(pid_, signal);
    if (signal != SIGKILL && wait_for(10s)) return;
    kill(pid_, SIGKILL);
    int st = 0;
    if (waitpid(pid_, &st, 0) == pid_) status_ = 128 + SIGKILL;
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
      std::vector<std::string>{}, "", fds[1], -1, SIGTERM);
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  return number.empty() ? "" : ":" + number;
}

// A child's stderr: a file, or a pipe whose reader has gone (the pipeline
// the program's stderr went into has ended).
class ErrorOutput {
 public:
  explicit ErrorOutput(bool closed_pipe) {
    if (!closed_pipe) {
      fd_ = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else if (int fds[2]; pipe2(fds, O_CLOEXEC) == 0) {
      close(fds[0]);
      fd_ = fds[1];
    }
  }
  ~ErrorOutput() {
    if (fd_ >= 0) close(fd_);
  }
  ErrorOutput(const ErrorOutput&) = delete;
  ErrorOutput& operator=(const ErrorOutput&) = delete;
  int fd() const { return fd_; }
  // What reached the file.
  std::string text() const { return testing::read_file(file_); }

 private:
  testing::TempFolder dir_;
  fs::path file_ = dir_.path() / "stderr";
  int fd_ = -1;
};

// A display of its own in front of an X server's: each connection to it is
// carried to the server and back until refuse_writes(); from then on the
// clients' writes fail with EPIPE, as to a server gone, while what the
// server sends still reaches them. Its name is in Linux's abstract socket
// space, which Xlib tries first: nothing is left behind.
class DisplayProxy {
 public:
  explicit DisplayProxy(const std::string& server) : server_(socket_address(server.substr(1), false)) {
    // Numbers far above those Xvfb -displayfd hands out.
    for (int n = 600; n < 700 && listener_ < 0; ++n) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const Address a = socket_address(std::to_string(n), true);
      if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.length) == 0 &&
          listen(fd, 8) == 0) {
        listener_ = fd;
        name_ = ":" + std::to_string(n);
      } else if (fd >= 0) {
        close(fd);
      }
    }
    if (listener_ >= 0 && pipe2(wake_, O_CLOEXEC) == 0) carrier_ = std::thread([this] { carry(); });
  }
  ~DisplayProxy() {
    if (carrier_.joinable()) {
      (void)!write(wake_[1], "", 1);
      carrier_.join();
    }
    for (const Link& l : links_) close(l.client), close(l.server);
    for (const int fd : {listener_, wake_[0], wake_[1]})
      if (fd >= 0) close(fd);
  }
  DisplayProxy(const DisplayProxy&) = delete;
  DisplayProxy& operator=(const DisplayProxy&) = delete;
  // ":N", or "" when it could not start.
  std::string name() const { return carrier_.joinable() ? name_ : ""; }
  void refuse_writes() {
    std::lock_guard lock(mutex_);
    refused_ = true;
    for (const Link& l : links_) shutdown(l.client, SHUT_RD);
  }

 private:
  struct Address {
    sockaddr_un addr{};
    socklen_t length = 0;
  };
  static Address socket_address(const std::string& number, bool abstract) {
    Address a;
    a.addr.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + number;
    std::memcpy(a.addr.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + path.size());
    return a;
  }
  struct Link {
    int client, server;
    bool from_client = true, from_server = true;  // still carried
  };
  void carry() {
    for (;;) {
      std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      {
        std::lock_guard lock(mutex_);
        for (const Link& l : links_) {
          fds.push_back({l.from_client ? l.client : -1, POLLIN, 0});
          fds.push_back({l.from_server ? l.server : -1, POLLIN, 0});
        }
      }
      if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
      if (fds[0].revents) return;
      std::lock_guard lock(mutex_);
      for (size_t i = 2; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        Link& l = links_[(i - 2) / 2];
        const bool up = i % 2 == 0;
        if (!forward(up ? l.client : l.server, up ? l.server : l.client))
          (up ? l.from_client : l.from_server) = false;
      }
      if (fds[1].revents) accept_one();
    }
  }
  // False at the end of what `from` sends, or when `to` takes no more.
  static bool forward(int from, int to) {
    char buffer[65536];
    const ssize_t n = read(from, buffer, sizeof buffer);
    for (ssize_t sent = 0; sent < n;) {
      const ssize_t w = send(to, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
      if (w <= 0) return false;
      sent += w;
    }
    return n > 0;
  }
  void accept_one() {
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0 ||
        connect(server, reinterpret_cast<const sockaddr*>(&server_.addr), server_.length) != 0) {
      close(client);
      if (server >= 0) close(server);
      return;
    }
    if (refused_) shutdown(client, SHUT_RD);
    links_.push_back({client, server});
  }

  const Address server_;
  int listener_ = -1;
  std::string name_;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::vector<Link> links_;
  bool refused_ = false;
  std::thread carrier_;
};

// What the program presented, as the presentation counter preloaded into it
// logs it (bench/program/present_counter.cpp): the time of each presentation
// (the monotonic clock, which is steady_clock), the surface's size and the
// digest of all it shows; and when it quit SDL and began to exit.
struct Presentation {
  Clock::time_point at;
  int width = 0, height = 0;
  uint64_t digest = 0;
};

class PresentTrace {
 public:
  void reset(const fs::path& path) { *this = PresentTrace{}, path_ = path; }
  const fs::path& path() const { return path_; }
  // Everything presented so far.
  const std::vector<Presentation>& read() {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset_));
    const std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    offset_ += added.size();
    pending_ += added;
    for (size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
      std::istringstream line(pending_.substr(0, end));
      std::string what;
      long long ns = 0;
      line >> what >> ns;
      const Clock::time_point at{std::chrono::nanoseconds(ns)};
      if (what == "present") {
        Presentation p{at};
        line >> p.width >> p.height >> std::hex >> p.digest;
        presentations_.push_back(p);
      } else if (what == "quit") {
        quit_ = at;
      } else if (what == "exit") {
        exit_ = at;
      }
    }
    return presentations_;
  }
  // When the program ended: the start of exit(), or else when it quit SDL
  // (a program that ends without its game thread skips exit()).
  std::optional<Clock::time_point> ended() {
    read();
    return exit_ ? exit_ : quit_;
  }

 private:
  fs::path path_;
  size_t offset_ = 0;
  std::string pending_;
  std::vector<Presentation> presentations_;
  std::optional<Clock::time_point> quit_, exit_;
};

// The environment that preloads the presentation counter, tracing into
// `trace`. A build with the sanitizers wants its runtime first among the
// libraries; the counter, loaded before it, is left out of that check.
std::vector<std::string> traced_env(const fs::path& trace) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {"LD_PRELOAD=" VALKORE_BINARY_DIR "/libvalkore_present_counter.so",
          "VALKORE_PRESENT_TRACE=" + trace.string(),
          "ASAN_OPTIONS=" + std::string(asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
}

// The digest of the surface showing `picture`: 1:1 in the 320 by 300 window,
// else doubled and centred in black borders.
uint64_t shown_digest(const Image& picture, int width, int height) {
  const Palette& pal = vga_palette();
  const int scale = width == kScreenWidth && height == kScreenHeight ? 1 : 2;
  const int ox = (width - kScreenWidth * scale) / 2, oy = (height - kScreenHeight * scale) / 2;
  uint64_t digest = bench::kDigestStart;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool inside =
          x >= ox && x < ox + kScreenWidth * scale && y >= oy && y < oy + kScreenHeight * scale;
      const Rgb c = inside ? pal[picture.at((x - ox) / scale, (y - oy) / scale)] : Rgb{0, 0, 0};
      digest = bench::digest_pixel(digest,
                                   static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b);
    }
  }
  return digest;
}

// Polls `done` until it holds; false after `timeout`.
bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Bounds of the waits for a state, not measures: far above what a loaded
// machine takes.
constexpr auto kStartBound = 30s;
constexpr auto kStateBound = 20s;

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
    if (xvfb_) xvfb_->end(SIGTERM);  // it removes its lock file and socket
    delete xvfb_;
    xvfb_ = nullptr;
  }
  void SetUp() override {
    if (!xvfb_) GTEST_SKIP() << "Xvfb is not installed";
    if (!display_) {
      poll_until([] { return (display_ = XOpenDisplay(display_name_.c_str())) != nullptr; }, kStartBound);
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
  // Its presentations go to trace_.
  std::unique_ptr<Process> start_in(const std::string& folder, const std::vector<std::string>& env) {
    for (int attempt = 0;; ++attempt) {
      trace_.reset(trace_folder_.path() / ("trace" + std::to_string(++traces_)));
      std::vector<std::string> e = {"DISPLAY=" + display_name_, kLeakSuppressions};
      const std::vector<std::string> traced = traced_env(trace_.path());
      e.insert(e.end(), traced.begin(), traced.end());
      e.insert(e.end(), env.begin(), env.end());
      auto p = std::make_unique<Process>(std::vector<std::string>{folder + "/valkore"}, e, "/");
      // Started once its window is there, or once it has ended otherwise.
      poll_until([&] { return !p->running() || game_window(); }, kStartBound);
      if (attempt == 4 || p->wait_for(0ms) != kStatusPlatformFailed) return p;
    }
  }

  // The digests of the pictures the tests look for, on a surface of
  // `width` by `height`.
  struct Known {
    uint64_t blank = 0;
    std::vector<uint64_t> check_screens;
  };
  static const Known& known(int width, int height) {
    static std::map<std::pair<int, int>, Known> cache;
    auto [it, added] = cache.try_emplace({width, height});
    if (added) {
      const Image black{kScreenWidth, kScreenHeight, -1,
                        std::vector<uint8_t>(kScreenWidth * kScreenHeight, 0)};
      it->second.blank = shown_digest(black, width, height);
      for (const Image& img : reference().check_screens)
        it->second.check_screens.push_back(shown_digest(img, width, height));
    }
    return it->second;
  }
  static bool blank(const Presentation& p) { return p.digest == known(p.width, p.height).blank; }
  static bool check_screen(const Presentation& p) {
    const std::vector<uint64_t>& screens = known(p.width, p.height).check_screens;
    return std::find(screens.begin(), screens.end(), p.digest) != screens.end();
  }
  // The index of the first presentation from `from` on that `wanted`, or
  // nothing after `timeout`.
  std::optional<size_t> wait_presented(const std::function<bool(const Presentation&)>& wanted,
                                       std::chrono::milliseconds timeout = kStateBound, size_t from = 0) {
    std::optional<size_t> found;
    poll_until(
        [&] {
          const std::vector<Presentation>& shown = trace_.read();
          for (size_t i = from; i < shown.size(); ++i)
            if (wanted(shown[i])) return (found = i).has_value();
          from = std::max(from, shown.size());
          return false;
        },
        timeout);
    return found;
  }
  // The first picture, the attract pages (no check screen, nor blank).
  bool wait_for_picture() {
    return wait_presented([](const Presentation& p) { return !blank(p); }, kStartBound).has_value();
  }
  bool wait_for_attract() {
    return wait_presented([](const Presentation& p) { return !blank(p) && !check_screen(p); }, kStartBound)
        .has_value();
  }
  // The program ends with status 0 within a second of `start`, by its own
  // record of its end. The second includes the program's own work to its
  // end (unwinding the game, SDL's shutdown), which the sanitizers make
  // their own: there the program must end by itself, within the wait.
  void expect_ended_within_a_second(Process& game, Clock::time_point start) {
    EXPECT_EQ(game.wait_for(kStartBound), 0);
    const Clock::time_point end = trace_.ended().value_or(Clock::now());
    const double ms = std::chrono::duration<double, std::milli>(end - start).count();
    if (!testing::kSanitized) {
      EXPECT_LT(end - start, 1s) << ms << " ms";
    }
    RecordProperty("stop_ms", static_cast<int>(ms));
  }

  // xdotool against our server, tried again when the connection fails.
  void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {*find_program("xdotool")};
    argv.insert(argv.end(), args.begin(), args.end());
    for (int attempt = 0; attempt < 5; ++attempt) {
      Process p(argv, {"DISPLAY=" + display_name_});
      if (p.wait_for(kStateBound) == 0) return;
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
  Window wait_for_window(std::chrono::milliseconds timeout = kStartBound) {
    Window w = 0;
    poll_until([&] { return (w = game_window()) != 0; }, timeout);
    return w;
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
  bool wait_shown(const Image& picture, std::chrono::milliseconds timeout = kStateBound) {
    return poll_until([&] { return shows(screenshot(), picture); }, timeout);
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
  bool wait_for_window_width(int width, std::chrono::milliseconds timeout = kStateBound) {
    return poll_until([&] { return window_width() == width; }, timeout);
  }
  void alt_enter() { xdotool({"key", "alt+Return"}); }
  // Alt+Enter until the window is `width` wide: with no window manager the
  // focus the last switch moved can take one press (seen now and then
  // under load). For tests of what the switch shows, not of the keys.
  bool switch_display_to(int width) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      focus_game();
      alt_enter();
      if (wait_for_window_width(width, 10s)) return true;
    }
    return false;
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

  testing::TempFolder trace_folder_;
  PresentTrace trace_;
  int traces_ = 0;

  static constexpr int kStatusPlatformFailed = 100;
  static inline int root_width_ = kFullRootWidth, root_height_ = kFullRootHeight;
  static inline Process* xvfb_ = nullptr;
  static inline std::string display_name_;
  static inline Display* display_ = nullptr;
};

TEST_F(ProgramTest, ShowsTheCheckScreenFirstAndEndsOnEscInTheAttractPages) {
  ASSERT_FALSE(reference().check_screens.empty());
  auto game = start({"SDL_AUDIODRIVER=dummy"});
  ASSERT_NE(wait_for_window(), 0u) << "no window";

  // The first picture presented that is not blank is one of the check
  // screen's.
  const std::optional<size_t> first = wait_presented([](const Presentation& p) { return !blank(p); });
  ASSERT_TRUE(first) << "the screen stayed black";
  EXPECT_TRUE(check_screen(trace_.read()[*first])) << "the first picture is not the check screen";
  ASSERT_TRUE(wait_for_attract()) << "no attract page";

  // Pause holds the picture until the next key press: the attract pages,
  // which present every frame, present nothing until then.
  tap("Pause");
  ASSERT_TRUE(poll_until([&] { return Clock::now() - trace_.read().back().at > 500ms; }, kStateBound))
      << "the game went on while paused";
  const size_t held = trace_.read().size();
  const auto key = Clock::now();
  tap("x");
  ASSERT_TRUE(wait_presented([](const Presentation&) { return true; }, kStateBound, held))
      << "the game stayed paused";
  EXPECT_GT(trace_.read()[held].at, key) << "the game went on while paused";

  // Alt+Enter: the screen's one mode is 4:3 and already in use, so the step
  // after full screen is the 320 by 300 window.
  xdotool({"keydown", "alt"});
  tap("Return");
  xdotool({"keyup", "alt"});
  EXPECT_TRUE(wait_for_window_width(320));
  XWindowAttributes attrs{};
  ASSERT_TRUE(XGetWindowAttributes(display_, game_window(), &attrs));
  EXPECT_EQ(attrs.width, 320);
  EXPECT_EQ(attrs.height, 300);

  xdotool({"windowfocus", std::to_string(game_window())});
  tap("Escape");
  EXPECT_EQ(game->wait_for(kStartBound), 0);
}

// Until the game presents its first frame the platform thread shows the
// screen image itself, also while the game waits: each "OK" of the check
// screen shows as soon as it is printed, one a second, and the last one
// stays a second before the attract pages. Dated by the program's own
// presentations.
TEST_F(ProgramTest, CheckScreenShowsEachAnswerWhileTheGameWaits) {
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
  ASSERT_NE(wait_for_window(), 0u) << "no window";
  std::map<std::pair<int, int>, std::vector<uint64_t>> step_digests;  // by the surface's size
  // When each step and the attract pages were first presented.
  std::vector<std::optional<Clock::time_point>> first_shown(steps.size() + 1);
  const std::optional<size_t> attract = wait_presented(
      [&](const Presentation& p) {
        std::vector<uint64_t>& digests = step_digests[{p.width, p.height}];
        if (digests.empty())
          for (const Image& step : steps) digests.push_back(shown_digest(step, p.width, p.height));
        size_t i = 0;
        while (i < steps.size() && p.digest != digests[i]) ++i;
        if (i == steps.size() && (blank(p) || check_screen(p))) return false;
        if (!first_shown[i]) first_shown[i] = p.at;
        return i == steps.size();
      },
      kStartBound);
  ASSERT_TRUE(attract) << "no attract page";
  for (size_t i = 0; i < steps.size(); ++i) ASSERT_TRUE(first_shown[i]) << "step " << i << " never shown";
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::string intervals;
  for (size_t i = 1; i <= steps.size(); ++i) {
    EXPECT_NEAR(ms(*first_shown[i] - *first_shown[i - 1]), 1000, 300)
        << (i < steps.size() ? "step " : "the attract pages after step ") << i;
    intervals += std::to_string(static_cast<int>(ms(*first_shown[i] - *first_shown[i - 1]))) + " ";
  }
  RecordProperty("intervals_ms", intervals);  // in --gtest_output=xml
  xdotool({"windowfocus", std::to_string(game_window())});
  tap("Escape");
  EXPECT_EQ(game->wait_for(kStartBound), 0);
}

TEST_F(ProgramTest, CloseButtonAndCtrlBreakEndTheProgram) {
  for (const bool close_button : {true, false}) {
    SCOPED_TRACE(close_button ? "close button" : "Ctrl+Break");
    auto game = start({"SDL_AUDIODRIVER=dummy"});
    const Window w = wait_for_window();
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(wait_for_picture());  // the check screen: the game waits a second
    if (close_button) {
      click_close_button(w);
    } else {
      xdotool({"keydown", "ctrl"});
      tap("Pause");
      xdotool({"keyup", "ctrl"});
    }
    EXPECT_EQ(game->wait_for(kStartBound), 0);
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
  ASSERT_NE(wait_for_window(), 0u);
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
  EXPECT_EQ(game->wait_for(kStartBound), 0);
}

TEST_F(ProgramTest, AudioDriverThatCannotOpenEndsWithStatus17) {
  if (!reference().loads_sounds) GTEST_SKIP() << "the game loads no sound yet";
  auto game = start({"SDL_AUDIODRIVER=none_such"});
  // 10001 exit status, of which a POSIX parent sees the low byte.
  EXPECT_EQ(game->wait_for(kStartBound), 10001 & 0xFF);
}

// Needs no X server at all.
TEST(Program, VideoDriverThatCannotStartEndsWithStatus100) {
  Process game({std::string(VALKORE_BINARY_DIR) + "/valkore"},
               {"SDL_VIDEODRIVER=none_such", "DISPLAY=", kLeakSuppressions}, "/");
  EXPECT_EQ(game.wait_for(kStartBound), 100);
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
  ASSERT_NE(wait_for_window(), 0u);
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
  EXPECT_EQ(game->wait_for(kStartBound), 0);
}

TEST_F(SmallScreenTest, BoxesBeforeTheFirstFrameAreReadableInTheWindow) {
  const GameFolder folder(true);
  const std::vector<HeadlessHost::BoxEvent> boxes = boxes_in(folder.path());
  ASSERT_GE(boxes.size(), 2u);
  auto game = start_in(folder.path().string(), {"SDL_AUDIODRIVER=dummy"});
  ASSERT_NE(wait_for_window(), 0u);
  ASSERT_TRUE(wait_shown(box_picture(boxes[0]))) << "the first box is not readable";
  EXPECT_EQ(window_width(), 320);
  focus_game();
  alt_enter();    // no mode holds the doubled picture: the window stays
  tap("Return");  // Enter without Alt answers
  EXPECT_TRUE(wait_shown(box_picture(boxes[1]))) << "the second box is not readable";
  // The events came in order: the surface stayed the window's throughout.
  for (const Presentation& p : trace_.read()) EXPECT_EQ(p.width, kScreenWidth) << "the display switched";
  kill(game->pid(), SIGTERM);
  EXPECT_EQ(game->wait_for(kStartBound), 0);
}

// Alt+Enter pressed 99 times 3 ms apart, again and again: each switch of the
// display moves the input focus, which made SDL forget Alt, and the next
// Enter answered the box Yes. Only the box's own keys answer it.
TEST_F(ProgramTest, AltEnterBurstsNeverAnswerABox) {
  const GameFolder folder(true);
  const std::vector<HeadlessHost::BoxEvent> boxes = boxes_in(folder.path());
  ASSERT_GE(boxes.size(), 2u);
  auto game = start_in(folder.path().string(), {"SDL_AUDIODRIVER=dummy"});
  ASSERT_NE(wait_for_window(), 0u);
  const Image first = box_picture(boxes[0]);
  ASSERT_TRUE(wait_shown(first));
  std::vector<std::string> burst = {"key", "--delay", "3"};
  for (int i = 0; i < 99; ++i) burst.push_back("alt+Return");
  for (int round = 0; round < 8; ++round) {
    focus_game();
    xdotool(burst);
    // A burst that answered the box shows the next one; whatever switches
    // are still to come, the final Y below then finds the wrong box.
    ASSERT_TRUE(wait_shown(first)) << "burst " << round << " answered the box";
  }
  // The program may still be working through the switches (slow under the
  // sanitizers on a busy machine), each moving the focus: Y goes in once
  // its presentations have kept one size for a second.
  ASSERT_TRUE(poll_until(
      [&] {
        const std::vector<Presentation>& shown = trace_.read();
        auto last_change = shown.rbegin();
        while (last_change + 1 != shown.rend() && (last_change + 1)->width == last_change->width)
          ++last_change;
        return !shown.empty() && Clock::now() - last_change->at > 1s;
      },
      120s))
      << "the switches never ended";
  focus_game();
  tap("y");
  EXPECT_TRUE(wait_shown(box_picture(boxes[1]))) << "Y no longer answers";
  kill(game->pid(), SIGTERM);
  EXPECT_EQ(game->wait_for(kStartBound), 0);
}

// xdotool's key holds Esc for 12 ms: pressed and released within one event
// pass of the program, it still counts for the attract page's next read.
TEST_F(ProgramTest, EscTappedOnTheAttractPagesEndsTheProgram) {
  auto game = start({"SDL_AUDIODRIVER=dummy"});
  ASSERT_NE(wait_for_window(), 0u);
  ASSERT_TRUE(wait_for_attract());
  for (int i = 0; i < 3 && game->running(); ++i) {
    xdotool({"key", "Escape"});
    if (game->wait_for(5s)) break;
  }
  EXPECT_EQ(game->wait_for(0ms), 0) << "three taps of Esc were ignored";
}

// The states the program is stopped in, and brought into for the tests of
// what ends it and what does not.
enum class State { check_screen, check_screen_window, attract, stage, paused, box, box_window };
const char* state_name(State s) {
  static constexpr const char* kNames[] = {
      "CheckScreen", "CheckScreenInTheWindow", "Attract", "Stage", "Paused", "Box", "BoxInTheWindow"};
  return kNames[static_cast<int>(s)];
}

class StateTest : public ProgramTest {
 protected:
  // Starts the program and brings it into `state`: the boxes' states in a
  // folder without score.txt, the others in the build folder.
  void start_into(State state, std::unique_ptr<Process>& game) {
    const bool boxed = state == State::box || state == State::box_window;
    if (boxed) {
      folder_.emplace(true);
      const std::vector<HeadlessHost::BoxEvent> boxes = boxes_in(folder_->path());
      ASSERT_FALSE(boxes.empty());
      game = start_in(folder_->path().string(), {"SDL_AUDIODRIVER=dummy"});
      ASSERT_TRUE(wait_shown(box_picture(boxes[0]), kStartBound));
    } else {
      game = start({"SDL_AUDIODRIVER=dummy"});
      ASSERT_TRUE(wait_for_picture());
    }
    if (state == State::check_screen_window || state == State::box_window) {
      focus_game();
      alt_enter();
      ASSERT_TRUE(wait_for_window_width(320));
      // The window has its size before the switch is over: a close sent in
      // the middle of SDL's mode change can be lost. The switch ends by
      // presenting the whole window.
      ASSERT_TRUE(wait_presented([](const Presentation& p) { return p.width == kScreenWidth; }));
    }
    if (state == State::attract || state == State::stage || state == State::paused) {
      ASSERT_TRUE(wait_for_attract());
      focus_game();
    }
    if (state == State::stage) {
      const size_t before = trace_.read().size();
      tap("space");
      // The last page stays a second, with nothing presented; then the
      // take-off's 308 frames, each presented at most once, and the stage.
      std::optional<size_t> takeoff;
      ASSERT_TRUE(poll_until(
          [&] {
            const std::vector<Presentation>& shown = trace_.read();
            for (size_t i = std::max<size_t>(before, 1); i < shown.size() && !takeoff; ++i)
              if (shown[i].at - shown[i - 1].at > 500ms) takeoff = i;
            return takeoff && shown.size() > *takeoff + 330;
          },
          kStateBound))
          << "no take-off, or no stage after it";
    }
    if (state == State::paused) {
      tap("Pause");
      ASSERT_TRUE(poll_until([&] { return Clock::now() - trace_.read().back().at > 300ms; }, kStateBound))
          << "not paused";
    }
    ASSERT_TRUE(game->running());
  }

  std::optional<GameFolder> folder_;
};

// The window's close button, SIGTERM, SIGINT and SIGHUP (the terminal
// closed) end the program within a second in every state.
enum class Stop { sigterm, sigint, sighup, close_button };
struct StopCase {
  State state;
  Stop stop;
};
std::string case_name(const StopCase& c) {
  static constexpr const char* kStops[] = {"Sigterm", "Sigint", "Sighup", "Close"};
  return std::string(state_name(c.state)) + kStops[static_cast<int>(c.stop)];
}
void PrintTo(const StopCase& c, std::ostream* os) { *os << case_name(c); }
std::vector<StopCase> stop_cases() {
  std::vector<StopCase> cases;
  for (const State state : {State::check_screen, State::check_screen_window, State::attract, State::stage,
                            State::paused, State::box, State::box_window}) {
    for (const Stop stop : {Stop::sigterm, Stop::sigint, Stop::sighup}) cases.push_back({state, stop});
  }
  for (const State state : {State::check_screen_window, State::stage, State::paused, State::box})
    cases.push_back({state, Stop::close_button});
  return cases;
}
class StopTest : public StateTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, EndsWithinASecond) {
  const StopCase& c = GetParam();
  std::unique_ptr<Process> game;
  ASSERT_NO_FATAL_FAILURE(start_into(c.state, game));
  const auto start = Clock::now();
  constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};  // in the order of Stop
  if (c.stop == Stop::close_button) {
    click_close_button(game_window());
  } else {
    kill(game->pid(), kSignals[static_cast<int>(c.stop)]);
  }
  expect_ended_within_a_second(*game, start);
}

INSTANTIATE_TEST_SUITE_P(EveryState, StopTest, ::testing::ValuesIn(stop_cases()),
                         [](const auto& info) { return case_name(info.param); });

// SIGPIPE ends nothing: the program presents on after it, and the close
// button still ends it within a second.
TEST_F(StateTest, SigpipeEndsNothing) {
  for (const State state : {State::attract, State::stage}) {
    SCOPED_TRACE(state_name(state));
    std::unique_ptr<Process> game;
    ASSERT_NO_FATAL_FAILURE(start_into(state, game));
    const auto sent = Clock::now();
    kill(game->pid(), SIGPIPE);
    ASSERT_TRUE(poll_until(
        [&] {
          return !game->running() || (!trace_.read().empty() && trace_.read().back().at > sent + 500ms);
        },
        kStateBound));
    ASSERT_TRUE(game->running()) << "ended with status " << game->wait_for(0ms).value_or(-1);
    const auto start = Clock::now();
    click_close_button(game_window());
    expect_ended_within_a_second(*game, start);
  }
}

// No X display: status 100 and one line on stderr, never the terminal
// drivers SDL would fall back to (the framebuffer is kept out of reach);
// status 100 also when stderr is a pipe nobody reads any more.
TEST(Program, NoDisplayEndsWithStatus100AndOneLine) {
  struct Case {
    const char* display;
    bool closed_pipe;
  };
  for (const Case& c : {Case{"DISPLAY=", false}, Case{"DISPLAY=:987", false}, Case{"DISPLAY=", true}}) {
    SCOPED_TRACE(std::string(c.display) + (c.closed_pipe ? ", stderr a closed pipe" : ""));
    const ErrorOutput err(c.closed_pipe);
    {
      Process game({std::string(VALKORE_BINARY_DIR) + "/valkore"},
                   {c.display, "SDL_VIDEODRIVER=", "SDL_FBDEV=/nonexistent", "SDL_AUDIODRIVER=dummy",
                    kLeakSuppressions},
                   "/", -1, err.fd());
      EXPECT_EQ(game.wait_for(kStartBound), 100);
    }
    if (!c.closed_pipe) {
      EXPECT_EQ(err.text(), "valkore: no display: DISPLAY is not set or cannot be opened\n");
    }
  }
}

// The X server going away under the running program ends it with status 100
// and its line: killed (the program reads the end of the connection), or
// refusing the program's writes (they fail with EPIPE); and killed while
// stderr is a pipe nobody reads any more.
TEST(Program, DisplayGoingAwayEndsWithStatus100) {
  if (!find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  struct Case {
    const char* name;
    bool writes_refused;  // else the server killed
    bool closed_pipe;
  };
  const Case cases[] = {{"server killed", false, false},
                        {"writes refused", true, false},
                        {"server killed, stderr a closed pipe", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempFolder dir;
    for (int attempt = 0;; ++attempt) {
      std::unique_ptr<Process> server;
      const std::string display = start_xvfb(server, 1024, 768);
      ASSERT_FALSE(display.empty());
      std::optional<DisplayProxy> proxy;
      if (c.writes_refused) {
        proxy.emplace(display);
        ASSERT_NE(proxy->name(), "");
      }
      PresentTrace trace;
      trace.reset(dir.path() / ("trace" + std::to_string(attempt)));
      std::vector<std::string> env = {"DISPLAY=" + (proxy ? proxy->name() : display), "SDL_AUDIODRIVER=dummy",
                                      kLeakSuppressions};
      const std::vector<std::string> traced = traced_env(trace.path());
      env.insert(env.end(), traced.begin(), traced.end());
      const ErrorOutput err(c.closed_pipe);
      Process game({std::string(VALKORE_BINARY_DIR) + "/valkore"}, env, "/", -1, err.fd());
      // Under way: the check screen presented.
      poll_until([&] { return !game.running() || !trace.read().empty(); }, kStartBound);
      if (!game.running() && attempt < 4) continue;  // the server refused the connection
      ASSERT_TRUE(game.running());
      if (c.writes_refused) {
        proxy->refuse_writes();
        EXPECT_EQ(game.wait_for(kStartBound), 100);
        server->end(SIGTERM);
      } else {
        const std::string number = display.substr(1);
        kill(server->pid(), SIGKILL);
        EXPECT_EQ(game.wait_for(kStartBound), 100);
        server.reset();
        // What the server would have removed itself.
        fs::remove("/tmp/.X" + number + "-lock");
        fs::remove("/tmp/.X11-unix/X" + number);
      }
      if (!c.closed_pipe) {
        EXPECT_EQ(err.text(), "valkore: the display went away\n");
      }
      break;
    }
  }
}

}  // namespace
}  // namespace valkore
