/*
 * Reads and writes the ten hall-of-fame entries in g.hof_score, plays one scripted headless game
 * and splits its error boxes into those of loading and those after, and turns that result into
 * text so a forked child can hand it back through a pipe. Child forks, runs a body, writes the
 * returned string to the pipe and _exits. end() drains the pipe before waitpid, so a child with
 * much output is not left blocked on a full pipe. Mount wraps tmpfs and bind mounts and detaches
 * them when destroyed.
 */
#include "tests/robustness/save_support.h"

#include <grp.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "game/state/state.h"
#include "platform/headless/headless_host.h"
#include "platform/platform.h"
#include "tests/robustness/robustness_support.h"

namespace valkore::testing {

namespace fs = std::filesystem;

std::vector<double> table_in_memory() {
  std::vector<double> out;
  // Slots 1 to 10 are read; at() throws if the array has fewer.
  for (int k = 1; k <= 10; ++k) out.push_back(g.hof_score.at(k));
  return out;
}

void set_table_in_memory(const std::vector<double>& table) {
  // Element k-1 of `table` goes to slot k, so `table` needs at least ten entries.
  for (int k = 1; k <= 10; ++k) g.hof_score.at(k) = table.at(static_cast<size_t>(k - 1));
}

std::string written_form(const std::vector<double>& table) {
  std::string s;
  for (double v : table) s += number_to_text(v) + " \r\n";
  return s;
}

GameResult play_one_game() {
  HeadlessHost host;
  PlayOptions o;
  o.seed = 21;
  o.max_frames = 40000;
  o.allow_esc = false;
  o.one_life = true;
  o.games = 1;
  const PlayStats stats = play(host, o);
  GameResult r;
  r.start_boxes = box_numbers(host);
  // Only the first boxes_at_boot boxes belong to loading; the save's boxes are asked for from that
  // count on.
  r.start_boxes.resize(stats.boxes_at_boot);
  r.save_boxes = box_numbers(host, stats.boxes_at_boot);
  r.save_lines = box_lines(host, stats.boxes_at_boot);
  r.table = written_form(table_in_memory());
  r.games = stats.games;
  // True only if play was not stopped and ended before the frame cap.
  r.back_at_attract = !stats.stopped && stats.frames < o.max_frames;
  return r;
}

namespace {

void put_numbers(std::ostream& out, const std::vector<int>& numbers) {
  // The count comes first so get_numbers can size its vector before reading.
  out << numbers.size();
  for (int n : numbers) out << ' ' << n;
  out << '\n';
}
std::vector<int> get_numbers(std::istream& in) {
  size_t count = 0;
  in >> count;
  std::vector<int> numbers(count);
  for (int& n : numbers) in >> n;
  return numbers;
}

}  // namespace

std::string encode(const GameResult& r) {
  std::ostringstream out;
  put_numbers(out, r.start_boxes);
  put_numbers(out, r.save_boxes);
  put_numbers(out, r.save_lines);
  // The table holds blanks and CR LF that >> would split, so its byte length precedes it and
  // decode reads exactly that many bytes.
  out << r.games << ' ' << r.back_at_attract << ' ' << r.table.size() << '\n' << r.table;
  return out.str();
}

GameResult decode(const std::string& text) {
  std::istringstream in(text);
  GameResult r;
  r.start_boxes = get_numbers(in);
  r.save_boxes = get_numbers(in);
  r.save_lines = get_numbers(in);
  size_t size = 0;
  in >> r.games >> r.back_at_attract >> size;
  // Skips the newline after the size so read() starts at the table's first byte.
  in.get();
  r.table.resize(size);
  in.read(r.table.data(), static_cast<std::streamsize>(size));
  return r;
}

Child::Child(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  // Flushes stdio before fork so buffered output is not written by both processes.
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) std::abort();
  if (pid_ == 0) {
    ::close(fds[0]);
    int code = 0;
    std::string out;
    try {
      out = body();
    } catch (...) {
      // On an exception `out` stays empty and the child exits with 2.
      code = 2;
    }
    // Loops because write may be partial; on an error the output is cut short.
    for (size_t at = 0; at < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::_exit(code);
  }
  ::close(fds[1]);
  // The parent keeps only the read end; with the write end closed, read() in end() sees EOF once
  // the child exits.
  out_ = fds[0];
}

Child::~Child() {
  if (pid_ > 0) end();
}

ChildEnd Child::end() {
  ChildEnd end;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(out_, buffer, sizeof buffer)) > 0) end.out.append(buffer, static_cast<size_t>(n));
  ::close(out_);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  end.killed = WIFSIGNALED(status);
  end.signal = end.killed ? WTERMSIG(status) : 0;
  end.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return end;
}

ChildEnd in_child(const std::function<std::string()>& body) { return Child(body).end(); }

void become(uid_t uid, gid_t gid) {
  // Groups and gid are dropped before uid, since a non-root process can no longer change them; any
  // failure exits the child with 4.
  if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(4);
}

std::unique_ptr<Mount> Mount::tmpfs(const fs::path& at, const std::string& options) {
  if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) return nullptr;
  return std::unique_ptr<Mount>(new Mount(at));
}

std::unique_ptr<Mount> Mount::bind(const fs::path& from, const fs::path& at) {
  if (::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return nullptr;
  return std::unique_ptr<Mount>(new Mount(at));
}

bool Mount::make_read_only() {
  return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// MNT_DETACH unmounts even while files on the mount are still open.
Mount::~Mount() { ::umount2(at_.c_str(), MNT_DETACH); }

std::unique_ptr<Mount> small_file_system(const fs::path& folder, const std::string& options) {
  const fs::path aside = folder.string() + ".aside";
  // The tmpfs hides what the folder held, so its contents are copied aside and back; the copy
  // aside is removed whether or not the mount worked.
  fs::copy(folder, aside, fs::copy_options::recursive);
  auto mount = Mount::tmpfs(folder, options);
  if (mount) {
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::copy(aside, folder, fs::copy_options::recursive);
  }
  fs::remove_all(aside);
  return mount;
}

std::vector<std::string> temp_files(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // rfind from position 0 is a prefix test.
    if (name.rfind(".score.txt.", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace valkore::testing
