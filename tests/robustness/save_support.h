// Helpers for the tests of the hall-of-fame save: the table in its written
// form, a whole game played with the boxes of its loading and of its save
// told apart, work in a forked child (as another user, or to be killed), and
// file systems mounted for a test (a small tmpfs, a bind mount).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace valkore::testing {

// The ten entries of the table in memory, and setting them.
std::vector<double> table_in_memory();
void set_table_in_memory(const std::vector<double>& table);
// A table as the game writes it: each number text, a blank, CR LF.
std::string written_form(const std::vector<double>& table);

// One game played on the headless host from the start until the attract
// pages after it (a random player with one ship).
struct GameResult {
  std::vector<int> start_boxes;  // the boxes of the loading
  std::vector<int> save_boxes;   // every later one: the save's at the end
  std::vector<int> save_lines;   // the lines of those
  std::string table;             // the table in memory afterwards, written form
  int games = 0;
  bool back_at_attract = false;  // the game went on after the save
};
GameResult play_one_game();
std::string encode(const GameResult& r);
GameResult decode(const std::string& text);

// Runs `body` in a forked child and hands back what it returned. The child
// ends with _exit, so nothing of the parent is torn down twice.
struct ChildEnd {
  bool killed = false;  // by a signal (the signal's number in `signal`)
  int signal = 0;
  int exit_code = -1;
  std::string out;
};
ChildEnd in_child(const std::function<std::string()>& body);
// The same child, running alongside the caller until end() (or the
// destructor) waits for it.
class Child {
 public:
  explicit Child(const std::function<std::string()>& body);
  ~Child();
  ChildEnd end();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};
// In a child: becomes the user `uid` with the group `gid` and no other.
void become(uid_t uid, gid_t gid);

// A mount for one test, undone (detached) when it goes.
class Mount {
 public:
  // A tmpfs at `at` with `options` (e.g. "size=1m,nr_inodes=200").
  static std::unique_ptr<Mount> tmpfs(const std::filesystem::path& at, const std::string& options);
  // `from` bound onto `at`.
  static std::unique_ptr<Mount> bind(const std::filesystem::path& from, const std::filesystem::path& at);
  // Mounted again read-only (as it is: a tmpfs keeps what it holds); false
  // where that is not allowed.
  bool make_read_only();
  ~Mount();
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;

 private:
  explicit Mount(std::filesystem::path at) : at_(std::move(at)) {}
  std::filesystem::path at_;
};

// Puts a small tmpfs over `folder` with what it held copied back in: nullptr
// where mounting is not allowed here.
std::unique_ptr<Mount> small_file_system(const std::filesystem::path& folder, const std::string& options);

// The names in `folder` that look like temporary files of a save of
// score.txt (".score.txt." and more).
std::vector<std::string> temp_files(const std::filesystem::path& folder);

}  // namespace valkore::testing
