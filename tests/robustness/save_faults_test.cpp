// The save broken at each of its steps. The real game's hof_save runs with
// the core's fault seam: killed (SIGKILL, in a forked child) before each
// step, and stopped (the host's stop requested) at each step, on the main
// path and in place. Afterwards score.txt is, byte for byte, the old hall of
// fame or the new one (under each of its names, for a file with two); a stop
// waits until the save is done; the next save removes what a killed one left.
// A save in place that fails part way (a short write and then a full disk, a
// cut or a sync that fails) puts the old bytes back, and one whose old bytes
// cannot be read whole writes nothing; a file taken away or replaced by
// another program just before the save opens it is saved anew or refused.
// Two copies of the game saving in place take turns by the file's lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/flow/hall_of_fame.h"
#include "game/state/state.h"
#include "platform/core/errors.h"
#include "platform/core/text_files.h"
#include "platform/headless/headless_host.h"
#include "platform/platform.h"
#include "tests/robustness/robustness_support.h"
#include "tests/robustness/save_support.h"

namespace valkore::testing {
namespace {

namespace fs = std::filesystem;
using core::SaveStep;
using S = SaveStep;

constexpr uid_t kOtherUser = 12345;
constexpr gid_t kOtherGroup = 12346;

const std::vector<double> kNewTable = {12000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000};
// The table of a second copy of the game: longer than the new table.
const std::vector<double> kLongerTable = {2000000, 1900000, 1800000, 1700000, 1600000,
                                          1500000, 1400000, 1300000, 1200000, 1100000};
// 71 bytes, shorter than the new table's 81.
const std::string kShortOld = default_score_file();
// 110 bytes, longer.
const std::string kLongOld = written_form(std::vector<double>(10, 1234567));
// 81 bytes, as long as the new table.
const std::string kSameLengthOld =
    written_form({13000, 9100, 8100, 7100, 6100, 5100, 4100, 3100, 2100, 1100});

// The steps of a save in place over a file that the player may read.
const std::vector<SaveStep> kInPlaceSteps = {
    SaveStep::open_in_place,  SaveStep::lock, SaveStep::read_old,      SaveStep::reserve,
    SaveStep::write_in_place, SaveStep::cut,  SaveStep::sync_in_place, SaveStep::close_in_place};

struct Scenario {
  const char* name;
  std::optional<std::string> old;  // the old file's bytes; none: no file
  bool other_owner = false;        // the old file another user's (the save keeps the owner)
  bool leftover = false;           // a temporary file of an earlier killed save beside it
  std::optional<SaveStep> fails;   // the step that fails, and how
  int error = 0;
  std::vector<SaveStep> steps;  // the steps the save takes, in order
  bool hard_link = false;       // the old file has a second name beside it
};

// A file of the old table with a second name: saved in place.
const Scenario kTwoNames{"two names", kShortOld, false, false, std::nullopt, 0, {}, true};
// The same file with one name: replaced.
const Scenario kOneName{"one name", kShortOld, false, false, std::nullopt, 0, {}, false};

std::vector<Scenario> scenarios() {
  return {
      {"replace: another user's file, a leftover beside it",
       kShortOld,
       true,
       true,
       std::nullopt,
       0,
       {S::lock_leftover, S::remove_leftover, S::make_temp, S::lock_temp, S::set_owner, S::set_mode, S::write,
        S::sync, S::close, S::rename, S::sync_folder}},
      {"replace: no old file",
       std::nullopt,
       false,
       false,
       std::nullopt,
       0,
       {S::make_temp, S::lock_temp, S::set_mode, S::write, S::sync, S::close, S::rename, S::sync_folder}},
      {"in place: no temporary file (a folder the player cannot write), the new content longer",
       kShortOld,
       false,
       false,
       S::make_temp,
       EACCES,
       {S::make_temp, S::open_in_place, S::lock, S::read_old, S::reserve, S::write_in_place, S::cut,
        S::sync_in_place, S::close_in_place}},
      {"in place: no temporary file (no inodes left), the old content longer",
       kLongOld,
       false,
       false,
       S::make_temp,
       ENOSPC,
       {S::make_temp, S::open_in_place, S::lock, S::read_old, S::reserve, S::write_in_place, S::cut,
        S::sync_in_place, S::close_in_place}},
      {"in place: the rename refused (EBUSY)",
       kLongOld,
       false,
       false,
       S::rename,
       EBUSY,
       {S::make_temp, S::lock_temp, S::set_mode, S::write, S::sync, S::close, S::rename, S::open_in_place,
        S::lock, S::read_old, S::reserve, S::write_in_place, S::cut, S::sync_in_place, S::close_in_place}},
      {"in place: a second hard link, the old content longer",
       kLongOld,
       false,
       false,
       std::nullopt,
       0,
       {S::open_in_place, S::lock, S::read_old, S::reserve, S::write_in_place, S::cut, S::sync_in_place,
        S::close_in_place},
       true},
      {"in place: a second hard link, the old content as long",
       kSameLengthOld,
       false,
       false,
       std::nullopt,
       0,
       {S::open_in_place, S::lock, S::read_old, S::reserve, S::write_in_place, S::cut, S::sync_in_place,
        S::close_in_place},
       true},
      {"in place: the owner cannot be given",
       kShortOld,
       true,
       false,
       S::set_owner,
       EPERM,
       {S::make_temp, S::lock_temp, S::set_owner, S::open_in_place, S::lock, S::read_old, S::reserve,
        S::write_in_place, S::cut, S::sync_in_place, S::close_in_place}},
  };
}

std::vector<std::string> names_of(const std::vector<SaveStep>& steps) {
  std::vector<std::string> names;
  for (SaveStep s : steps) names.push_back(core::save_step_name(s));
  return names;
}

size_t index_of(const std::vector<SaveStep>& steps, SaveStep step) {
  return static_cast<size_t>(std::find(steps.begin(), steps.end(), step) - steps.begin());
}

// One copy's save of `table` on `host`, `fault` called before each step;
// the names of the steps it took.
std::vector<std::string> save_taking_steps(HeadlessHost& host, const std::vector<double>& table,
                                           const core::SaveFault& fault) {
  start_headless(host);
  reset_world();
  set_table_in_memory(table);
  std::vector<std::string> taken;
  core::set_save_fault([&](SaveStep step) {
    taken.push_back(core::save_step_name(step));
    return fault(step);
  });
  hof_save();
  core::set_save_fault({});
  return taken;
}

class SaveFaults : public ::testing::Test {
 protected:
  void TearDown() override {
    core::set_save_fault({});
    core::set_save_write_limit(0);
    core::set_lock_wait(core::kLockWait);
  }

  fs::path file() const { return folder_.data() / "score.txt"; }
  fs::path other_name() const { return folder_.data() / "other.txt"; }

  // The old file as the scenario has it; no temporary files but its leftover.
  void prepare(const Scenario& sc) {
    fs::remove(file());
    fs::remove(other_name());
    for (const std::string& name : temp_files(folder_.data())) fs::remove(folder_.data() / name);
    if (sc.old) {
      write_file(file(), *sc.old);
      fs::permissions(file(), fs::perms(0664));
      if (sc.other_owner) {
        ASSERT_EQ(::chown(file().c_str(), kOtherUser, kOtherGroup), 0);
      }
    }
    if (sc.leftover) write_file(folder_.data() / ".score.txt.valkore-save-Left01", " 1 \r\n");
    if (sc.hard_link) fs::create_hard_link(file(), other_name());
  }

  // A file with two names stays one: both names see the same bytes.
  void expect_one_file(const Scenario& sc, const std::string& when) {
    if (!sc.hard_link) return;
    struct stat st, other;
    ASSERT_EQ(::stat(file().c_str(), &st), 0) << when;
    ASSERT_EQ(::stat(other_name().c_str(), &other), 0) << when;
    EXPECT_EQ(st.st_ino, other.st_ino) << when;
    EXPECT_EQ(st.st_nlink, 2u) << when;
  }

  // The game's save of the new table; `at_step` runs before each step with
  // its count from 0 and may stop or kill there. The scenario's fault is
  // then given.
  void save(HeadlessHost& host, const Scenario& sc, const std::function<void(size_t)>& at_step) {
    start_headless(host);
    reset_world();
    set_table_in_memory(kNewTable);
    polls_ = 0;
    host.on_poll = [this] { ++polls_; };
    size_t count = 0;
    core::set_save_fault([&, at_step](SaveStep step) {
      if (at_step) at_step(count);
      ++count;
      return sc.fails && *sc.fails == step ? sc.error : 0;
    });
    hof_save();
    core::set_save_fault({});
    host.on_poll = nullptr;
  }

  // This copy's save of the new table, `meanwhile` run once just before its
  // step number `k`, which is `held`; `fail` may fail its steps. The steps
  // it took.
  std::vector<std::string> save_held_at(HeadlessHost& host, size_t k, SaveStep held,
                                        const std::function<void()>& meanwhile,
                                        const core::SaveFault& fail = {}) {
    size_t count = 0;
    return save_taking_steps(host, kNewTable, [&](SaveStep step) {
      if (count++ == k) {
        EXPECT_EQ(core::save_step_name(step), core::save_step_name(held));
        meanwhile();
      }
      return fail ? fail(step) : 0;
    });
  }

  // The file is the old hall of fame or the new one, byte for byte.
  void expect_old_or_new(const Scenario& sc, const std::string& when) {
    const std::string new_file = written_form(kNewTable);
    if (!fs::exists(file())) {
      EXPECT_FALSE(sc.old) << when << ": the file is gone";
      return;
    }
    const std::string after = read_file(file());
    EXPECT_TRUE(after == new_file || (sc.old && after == *sc.old))
        << when << ": neither old nor new: \"" << after << "\"";
    if (sc.other_owner) {
      struct stat st;
      ASSERT_EQ(::stat(file().c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, kOtherUser) << when;
      EXPECT_EQ(st.st_gid, kOtherGroup) << when;
    }
  }

  Watchdog watchdog_{600};
  ProgramFolder folder_{DataPictures::blocks};
  int polls_ = 0;  // the statement boundaries of the last save()
};

TEST_F(SaveFaults, EachScenarioTakesItsStepsAndSavesTheNewTable) {
  for (const Scenario& sc : scenarios()) {
    SCOPED_TRACE(sc.name);
    if (sc.other_owner && ::geteuid() != 0) continue;  // only root gives a file away
    prepare(sc);
    HeadlessHost host;
    const std::vector<std::string> taken = save_taking_steps(
        host, kNewTable, [&](SaveStep step) { return sc.fails && *sc.fails == step ? sc.error : 0; });
    EXPECT_EQ(taken, names_of(sc.steps));
    EXPECT_EQ(read_file(file()), written_form(kNewTable));
    EXPECT_TRUE(host.boxes().empty());
    EXPECT_TRUE(temp_files(folder_.data()).empty());
    expect_old_or_new(sc, "after the save");  // the owner kept
    expect_one_file(sc, "after the save");
  }
}

// A kill before each step, and one after the last: the file is old or new.
// The one window of the save in place: killed between the write over the
// old content and the cut, the file holds the new table whole followed by
// the rest of a longer old file, which reads back as the new table. The
// next save leaves the new file and no temporary file.
TEST_F(SaveFaults, KilledAtEachStepTheFileIsOldOrNew) {
  const std::string new_file = written_form(kNewTable);
  for (const Scenario& sc : scenarios()) {
    SCOPED_TRACE(sc.name);
    if (sc.other_owner && ::geteuid() != 0) continue;
    const size_t made = index_of(sc.steps, S::make_temp);
    const bool temp_made = !(sc.fails && *sc.fails == S::make_temp);
    // The last step while the temporary file stands: the rename, or the
    // failing step after which it is removed.
    const size_t temp_gone =
        std::min(index_of(sc.steps, S::rename), sc.fails ? index_of(sc.steps, *sc.fails) : 99);
    for (size_t k = 0; k <= sc.steps.size(); ++k) {
      const std::string when = k < sc.steps.size()
                                   ? std::string("killed before ") + core::save_step_name(sc.steps[k])
                                   : "not killed";
      prepare(sc);
      const ChildEnd end = in_child([&] {
        HeadlessHost host;
        save(host, sc, [k](size_t step) {
          if (step == k) ::raise(SIGKILL);
        });
        return std::string();
      });
      EXPECT_EQ(end.killed, k < sc.steps.size()) << when;

      const bool in_the_window =
          k < sc.steps.size() && sc.steps[k] == S::cut && sc.old && sc.old->size() > new_file.size();
      if (in_the_window) {
        EXPECT_EQ(read_file(file()), new_file + sc.old->substr(new_file.size())) << when;
        HeadlessHost host;
        start_headless(host);
        reset_world();
        run_section(Section::hof_load);
        EXPECT_EQ(table_in_memory(), kNewTable) << when;
        EXPECT_TRUE(host.boxes().empty()) << when;
      } else {
        expect_old_or_new(sc, when);
      }
      expect_one_file(sc, when);
      const bool temp_left = temp_made && k > made && k <= temp_gone;
      if (temp_left) {
        EXPECT_FALSE(temp_files(folder_.data()).empty()) << when;
      }

      HeadlessHost host;
      save(host, sc, nullptr);  // the next save
      EXPECT_EQ(read_file(file()), new_file) << when;
      EXPECT_TRUE(temp_files(folder_.data()).empty()) << when;
      EXPECT_TRUE(host.boxes().empty()) << when;
    }
  }
}

// A stop requested at any step (a window close, SIGTERM, SIGHUP, Ctrl+Break) waits
// until the save is done; it comes at the game's next statement. A stop
// before the save keeps the old file.
TEST_F(SaveFaults, StoppedAtEachStepTheSaveEndsFirst) {
  const std::string new_file = written_form(kNewTable);
  for (const Scenario& sc : scenarios()) {
    SCOPED_TRACE(sc.name);
    if (sc.other_owner && ::geteuid() != 0) continue;
    for (size_t k = 0; k < sc.steps.size(); ++k) {
      const std::string when = std::string("stopped at ") + core::save_step_name(sc.steps[k]);
      prepare(sc);
      HeadlessHost host;
      save(host, sc, [&](size_t step) {
        if (step == k) host.request_stop();
      });
      EXPECT_EQ(polls_, 1) << when;  // the open's statement boundary only
      EXPECT_EQ(read_file(file()), new_file) << when;
      EXPECT_TRUE(temp_files(folder_.data()).empty()) << when;
      EXPECT_THROW(statement(), GameStop) << when;
    }

    prepare(sc);
    HeadlessHost host;
    start_headless(host);
    reset_world();
    host.request_stop();
    EXPECT_THROW(hof_save(), GameStop);
    expect_old_or_new(sc, "stopped before the save");
    if (sc.old) {
      EXPECT_EQ(read_file(file()), *sc.old);
    }
  }
}

// The line of the save's close in hof_save, where a failed save shows its box.
int close_line() { return source_line("game/flow/hall_of_fame.cpp", "void hof_save()", "close_file("); }

// The boxes a host showed, one "number line" each.
std::string boxes_of(const HeadlessHost& host) {
  std::string out;
  for (const HeadlessHost::BoxEvent& b : host.boxes())
    out += std::to_string(b.number) + " " + std::to_string(b.line) + "\n";
  return out;
}

// What another copy of the game did in its save: the steps it took and its
// boxes.
struct CopySave {
  int exit_code = -1;
  std::vector<std::string> steps;
  std::string boxes;
  size_t count(SaveStep step) const {
    return static_cast<size_t>(std::count(steps.begin(), steps.end(), core::save_step_name(step)));
  }
};

// The body of another copy of the game in a forked child: its save of
// `table`, told back for another_copys_save(). `fault` may fail its steps.
std::string copy_saves(const std::vector<double>& table, const core::SaveFault& fault = {}) {
  HeadlessHost host;
  std::string steps;
  for (const std::string& step :
       save_taking_steps(host, table, [&](SaveStep step) { return fault ? fault(step) : 0; }))
    steps += step + " ";
  return steps + "\n" + boxes_of(host);
}
CopySave another_copys_save(const ChildEnd& end) {
  CopySave save;
  save.exit_code = end.exit_code;
  const size_t line_end = std::min(end.out.find('\n'), end.out.size());
  std::istringstream steps(end.out.substr(0, line_end));
  for (std::string step; steps >> step;) save.steps.push_back(step);
  save.boxes = end.out.substr(std::min(line_end + 1, end.out.size()));
  return save;
}

ino_t inode_of(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A save in place (the file has a second name) that fails part way puts
// back the bytes the file held just before it, under both names, and shows
// the box of the failure at the save's close. Old bytes that cannot be read
// whole (an I/O error, or a file another program cut meanwhile) are not
// written over: the box of an I/O error, and the file as it stands. Only
// where the old bytes cannot be written back as well, or the player may not
// read them, is a mix left.
TEST_F(SaveFaults, AFailedSaveInPlacePutsTheOldBytesBack) {
  const std::string new_file = written_form(kNewTable);
  ASSERT_EQ(kSameLengthOld.size(), new_file.size());
  constexpr size_t kPerWrite = 30;  // each write call takes at most this many bytes
  constexpr size_t kCutTo = 40;     // what another program leaves of the file it cuts
  enum class Read { whole, error, cut_meanwhile };
  struct Case {
    const char* name;
    std::optional<std::string> old;  // none: no file, made in place (no temporary file can be made)
    SaveStep fails;
    int call;  // which call of that step fails, from 1
    int error;
    int box;
    bool put_back_fails = false;
    bool unreadable = false;  // the player may write the file but not read it
    Read read = Read::whole;  // the save's read of the old bytes
  };
  const std::vector<Case> cases = {
      {"30 bytes written, then a full disk", kSameLengthOld, S::write_in_place, 2, ENOSPC, kErrDiskFull},
      {"30 bytes written, then an I/O error", kSameLengthOld, S::write_in_place, 2, EIO, kErrDeviceIO},
      {"60 bytes written over a shorter file, then a full disk", kShortOld, S::write_in_place, 3, ENOSPC,
       kErrDiskFull},
      {"all written over a longer file, the cut fails", kLongOld, S::cut, 1, EIO, kErrDeviceIO},
      {"all written over a shorter file, the cut fails", kShortOld, S::cut, 1, EIO, kErrDeviceIO},
      {"written and cut, the sync fails", kLongOld, S::sync_in_place, 1, EIO, kErrDeviceIO},
      {"no room to reserve", kSameLengthOld, S::reserve, 1, ENOSPC, kErrDiskFull},
      {"no file before, 30 bytes written, then an I/O error", std::nullopt, S::write_in_place, 2, EIO,
       kErrDeviceIO},
      {"30 bytes written, an I/O error, and the old bytes cannot be written back", kSameLengthOld,
       S::write_in_place, 2, EIO, kErrDeviceIO, true},
      {"a file the player cannot read, 30 bytes written, then an I/O error", kSameLengthOld,
       S::write_in_place, 2, EIO, kErrDeviceIO, false, true},
      {"the old bytes unreadable, then 30 bytes and a full disk", kSameLengthOld, S::write_in_place, 2,
       ENOSPC, kErrDeviceIO, false, false, Read::error},
      {"the file cut meanwhile, then 30 bytes and a full disk", kSameLengthOld, S::write_in_place, 2, ENOSPC,
       kErrDeviceIO, false, false, Read::cut_meanwhile},
      {"the old bytes unreadable, the cut fails", kLongOld, S::cut, 1, EIO, kErrDeviceIO, false, false,
       Read::error},
      {"the file cut meanwhile, the sync fails", kLongOld, S::sync_in_place, 1, EIO, kErrDeviceIO, false,
       false, Read::cut_meanwhile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.unreadable && ::geteuid() != 0) continue;  // needs root to play as another user
    fs::remove(file());
    fs::remove(other_name());
    if (c.old) {
      write_file(file(), *c.old);
      fs::create_hard_link(file(), other_name());
    }
    if (c.unreadable) {
      fs::permissions(folder_.path(), fs::perms(0755));
      ASSERT_EQ(::chown(file().c_str(), kOtherUser, kOtherGroup), 0);
      fs::permissions(file(), fs::perms(0222));
    }
    const ChildEnd end = in_child([&] {
      if (c.unreadable) become(kOtherUser, kOtherGroup);
      HeadlessHost host;
      start_headless(host);
      reset_world();
      set_table_in_memory(kNewTable);
      core::set_save_write_limit(kPerWrite);
      int calls = 0;
      core::set_save_fault([&](SaveStep step) {
        if (!c.old && step == S::make_temp) return EACCES;
        if (c.put_back_fails && step == S::put_back) return EIO;
        if (step == S::read_old && c.read == Read::error) return EIO;
        if (step == S::read_old && c.read == Read::cut_meanwhile && fs::file_size(file()) > kCutTo)
          fs::resize_file(file(), kCutTo);
        return step == c.fails && ++calls == c.call ? c.error : 0;
      });
      hof_save();
      return boxes_of(host);
    });
    ASSERT_EQ(end.exit_code, 0);
    EXPECT_EQ(end.out, std::to_string(c.box) + " " + std::to_string(close_line()) + "\n");
    EXPECT_TRUE(temp_files(folder_.data()).empty());
    if (!c.old) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(file())));
      continue;
    }
    const Scenario two_names{c.name, c.old, false, false, std::nullopt, 0, {}, true};
    expect_one_file(two_names, "after the save");
    if (c.unreadable) fs::permissions(file(), fs::perms(0644));
    const std::string expected = c.put_back_fails || c.unreadable
                                     ? new_file.substr(0, kPerWrite) + c.old->substr(kPerWrite)
                                 : c.read == Read::cut_meanwhile ? c.old->substr(0, kCutTo)
                                                                 : *c.old;
    EXPECT_EQ(read_file(file()), expected);
    EXPECT_EQ(read_file(other_name()), expected);
  }
}

// Another program takes score.txt (a file with a second name, so saved in
// place) away, or puts a FIFO in its place, between the save's look at it
// and its open: the new table is saved as where there was no file, or the
// save is refused as over any FIFO, at once.
TEST_F(SaveFaults, AFileTakenAwayOrReplacedBeforeTheOpenInPlace) {
  const std::string new_file = written_form(kNewTable);
  struct Case {
    const char* name;
    bool fifo;  // else only removed
    std::vector<SaveStep> steps;
    std::string boxes;
  };
  const std::vector<Case> cases = {
      {"removed",
       false,
       {S::open_in_place, S::make_temp, S::lock_temp, S::set_mode, S::write, S::sync, S::close, S::rename,
        S::sync_folder},
       ""},
      {"a FIFO put in its place",
       true,
       {S::open_in_place},
       std::to_string(kErrPermission) + " " + std::to_string(close_line()) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file());
    fs::remove(other_name());
    write_file(file(), kLongOld);
    fs::create_hard_link(file(), other_name());
    HeadlessHost host;
    start_headless(host);
    reset_world();
    set_table_in_memory(kNewTable);
    std::vector<std::string> taken;
    core::set_save_fault([&](SaveStep step) {
      if (step == S::open_in_place && taken.empty()) {
        fs::remove(file());
        if (c.fifo) {
          EXPECT_EQ(::mkfifo(file().c_str(), 0644), 0);
        }
      }
      taken.push_back(core::save_step_name(step));
      return 0;
    });
    hof_save();
    core::set_save_fault({});
    EXPECT_EQ(taken, names_of(c.steps));
    EXPECT_EQ(boxes_of(host), c.boxes);
    EXPECT_EQ(read_file(other_name()), kLongOld);  // no longer a name of score.txt's file
    if (c.fifo) {
      EXPECT_TRUE(fs::is_fifo(fs::symlink_status(file())));
    } else {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
      EXPECT_EQ(read_file(file()), new_file);
      EXPECT_EQ(fs::hard_link_count(file()), 1u);
    }
    EXPECT_TRUE(temp_files(folder_.data()).empty());
  }
}

// Two copies of the game share a hall of fame with a second name, so both
// save in place. While the first copy's save is held at each of its steps,
// the second saves a longer table. From the first's lock on, the second
// waits for the first to end and then saves; before it, the second goes
// first. Either way the last one saved stands whole under both names, and
// neither copy shows a box. Where the first copy's sync fails, it puts back
// what stood before its own save (the second's table, when that came
// first) and shows its box: the second's table stands.
TEST_F(SaveFaults, ASecondCopysSaveInPlaceWaitsForTheFirst) {
  const std::vector<double>& longer = kLongerTable;
  ASSERT_GT(written_form(longer).size(), written_form(kNewTable).size());
  const Scenario& sc = kTwoNames;
  const std::vector<SaveStep>& steps = kInPlaceSteps;
  // The order is under test, not the bound: neither copy gives up waiting.
  core::set_lock_wait(std::chrono::minutes(1));
  for (size_t run = 0; run < 2 * steps.size(); ++run) {
    const size_t k = run % steps.size();
    const bool first_fails = run >= steps.size();
    const std::string when = std::string("the first held at ") + core::save_step_name(steps[k]) +
                             (first_fails ? ", its sync failing" : "");
    const bool first_holds_the_lock = k > index_of(steps, S::lock);
    prepare(sc);
    int go[2], tries[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(tries), 0);
    Child second([&] {
      ::close(go[1]);
      ::close(tries[0]);
      char c;
      if (::read(go[0], &c, 1) != 1) return std::string("never started");
      HeadlessHost host;
      start_headless(host);
      reset_world();
      set_table_in_memory(longer);
      // Each try of its lock told: a second one means that the first found it held.
      core::set_save_fault([&](SaveStep step) {
        if (step == S::lock && ::write(tries[1], "l", 1) != 1) ::_exit(3);
        return 0;
      });
      hof_save();
      return boxes_of(host);
    });
    ::close(go[0]);
    ::close(tries[1]);
    bool second_waited = false;
    HeadlessHost host;
    Scenario first = sc;
    if (first_fails) {
      first.fails = S::sync_in_place;
      first.error = EIO;
    }
    save(host, first, [&](size_t step) {
      if (step != k) return;
      ASSERT_EQ(::write(go[1], "g", 1), 1);
      // Until the second copy waits for the lock, or has saved.
      int seen = 0;
      char c;
      while (seen < 2 && ::read(tries[0], &c, 1) == 1) ++seen;
      second_waited = seen == 2;
    });
    ::close(go[1]);
    const ChildEnd end = second.end();
    ::close(tries[0]);
    EXPECT_EQ(second_waited, first_holds_the_lock) << when;
    EXPECT_EQ(end.exit_code, 0) << when;
    EXPECT_EQ(end.out, "") << when << ": the second copy's boxes";
    EXPECT_EQ(boxes_of(host),
              first_fails ? std::to_string(kErrDeviceIO) + " " + std::to_string(close_line()) + "\n" : "")
        << when << ": the first copy's boxes";
    const std::string last = written_form(first_holds_the_lock || first_fails ? longer : kNewTable);
    EXPECT_EQ(read_file(file()), last) << when;
    EXPECT_EQ(read_file(other_name()), last) << when;
    expect_one_file(sc, when);
    EXPECT_TRUE(temp_files(folder_.data()).empty()) << when;
  }
}

// Two copies of the game replace one score.txt. While the first copy's save
// is held at each of its steps, the second saves a longer table from start
// to end. Neither takes the other's temporary file: the second's sweep of
// leftovers passes over the file that the first holds locked, so each
// renames its own file into place, and the one that renamed last stands.
// The first is held once where it has made its file but not yet locked it:
// the second's sweep takes it, and the first makes another. Where the
// second's sweep finds no locks (a file system without them), it takes the
// first's file, and the first, its rename failing, writes in place.
TEST_F(SaveFaults, TwoCopiesReplacingOneFileEachReplacesIt) {
  Scenario sc = kOneName;
  sc.leftover = true;
  const std::vector<SaveStep> steps = {S::lock_leftover, S::remove_leftover, S::make_temp, S::lock_temp,
                                       S::set_mode,      S::write,           S::sync,      S::close,
                                       S::rename,        S::sync_folder};
  struct Case {
    SaveStep held;
    bool second_locks;    // the second's sweep finds a temporary file to try
    bool second_removes;  // and removes it: the leftover, or the first's file not yet locked
    bool no_locks = false;
  };
  const std::vector<Case> cases = {
      {S::lock_leftover, true, true}, {S::remove_leftover, true, false}, {S::make_temp, false, false},
      {S::lock_temp, true, true},     {S::set_mode, true, false},        {S::write, true, false},
      {S::sync, true, false},         {S::close, true, false},           {S::rename, true, false},
      {S::sync_folder, false, false}, {S::set_mode, true, true, true},
  };
  for (const Case& c : cases) {
    const std::string when =
        std::string("the first held at ") + core::save_step_name(c.held) + (c.no_locks ? ", no locks" : "");
    prepare(sc);
    HeadlessHost host;
    CopySave second;
    ino_t seconds_file = 0;
    const auto sweep_fault = [no_locks = c.no_locks](SaveStep step) {
      return no_locks && step == S::lock_leftover ? ENOLCK : 0;
    };
    const std::vector<std::string> taken = save_held_at(host, index_of(steps, c.held), c.held, [&] {
      second = another_copys_save(in_child([&] { return copy_saves(kLongerTable, sweep_fault); }));
      seconds_file = inode_of(file());
    });
    EXPECT_EQ(second.exit_code, 0) << when;
    EXPECT_EQ(second.boxes, "") << when << ": the second copy's boxes";
    EXPECT_EQ(boxes_of(host), "") << when << ": the first copy's boxes";
    EXPECT_EQ(second.count(S::lock_leftover), c.second_locks ? 1u : 0u) << when;
    EXPECT_EQ(second.count(S::remove_leftover), c.second_removes ? 1u : 0u) << when;
    // Both replaced the file: neither wrote in place, but for the first
    // where its file was taken.
    EXPECT_EQ(second.count(S::rename), 1u) << when;
    EXPECT_EQ(second.count(S::open_in_place), 0u) << when;
    const CopySave first{0, taken, ""};
    EXPECT_EQ(first.count(S::rename), 1u) << when;
    EXPECT_EQ(first.count(S::open_in_place), c.no_locks ? 1u : 0u) << when;
    EXPECT_EQ(first.count(S::make_temp), c.held == S::lock_temp ? 2u : 1u) << when;
    const bool first_last = c.held != S::sync_folder;
    EXPECT_EQ(read_file(file()), written_form(first_last ? kNewTable : kLongerTable)) << when;
    if (first_last && c.no_locks) {
      EXPECT_EQ(inode_of(file()), seconds_file) << when << ": the second copy's file, written over";
    } else if (first_last) {
      EXPECT_NE(inode_of(file()), seconds_file) << when << ": the first copy's own file";
    }
    EXPECT_TRUE(temp_files(folder_.data()).empty()) << when;
  }
}

// The same two copies started together, 0 to 2 ms apart, round after round:
// each replaces the file, neither shows a box, one of the two tables stands
// whole, and nothing is left beside it.
TEST_F(SaveFaults, TwoCopiesReplacingAtTheSameMomentEachReplacesIt) {
  const Scenario& sc = kOneName;
  for (int round = 0; round < 100; ++round) {
    const std::string when = "round " + std::to_string(round);
    prepare(sc);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const auto copy = [&](const std::vector<double>& table, std::chrono::microseconds after) {
      return [&go, &table, after] {
        ::close(go[1]);
        char c;
        if (::read(go[0], &c, 1) != 0) return std::string("never started");
        std::this_thread::sleep_for(after);
        return copy_saves(table);
      };
    };
    Child one(copy(kNewTable, std::chrono::microseconds(0)));
    Child two(copy(kLongerTable, std::chrono::microseconds(20 * round)));
    ::close(go[0]);
    ::close(go[1]);  // both go
    const CopySave saves[] = {another_copys_save(one.end()), another_copys_save(two.end())};
    for (const CopySave& save : saves) {
      EXPECT_EQ(save.exit_code, 0) << when;
      EXPECT_EQ(save.boxes, "") << when;
      EXPECT_EQ(save.count(S::rename), 1u) << when;
      EXPECT_EQ(save.count(S::open_in_place), 0u) << when;
    }
    const std::string after = read_file(file());
    EXPECT_TRUE(after == written_form(kNewTable) || after == written_form(kLongerTable))
        << when << ": " << after;
    EXPECT_TRUE(temp_files(folder_.data()).empty()) << when;
  }
}

// One copy replaces the file while the other, which cannot (here no
// temporary file can be made beside it), writes over it in place, held at
// each of its steps. Where the copy in place opens the file after the
// rename, it writes over the new file: its table stands. Where it opened
// the file before, it writes over the old one, which the rename has taken
// from the name: the replacing copy's table stands, though the other ended
// later.
TEST_F(SaveFaults, OneCopyReplacesTheFileWhileTheOtherWritesInPlace) {
  const Scenario& sc = kOneName;
  const std::vector<SaveStep> steps = {S::make_temp, S::open_in_place, S::lock,
                                       S::read_old,  S::reserve,       S::write_in_place,
                                       S::cut,       S::sync_in_place, S::close_in_place};
  for (size_t k = 0; k < steps.size(); ++k) {
    const std::string when = std::string("the copy in place held at ") + core::save_step_name(steps[k]);
    const bool opened_after_the_rename = k <= index_of(steps, S::open_in_place);
    prepare(sc);
    HeadlessHost host;
    CopySave replacing;
    const std::vector<std::string> taken = save_held_at(
        host, k, steps[k],
        [&] { replacing = another_copys_save(in_child([] { return copy_saves(kLongerTable); })); },
        [](SaveStep step) { return step == S::make_temp ? EACCES : 0; });
    EXPECT_EQ(taken, names_of(steps)) << when;
    EXPECT_EQ(boxes_of(host), "") << when << ": the copy in place";
    EXPECT_EQ(replacing.exit_code, 0) << when;
    EXPECT_EQ(replacing.boxes, "") << when << ": the replacing copy";
    EXPECT_EQ(replacing.count(S::rename), 1u) << when;
    EXPECT_EQ(replacing.count(S::open_in_place), 0u) << when;
    EXPECT_EQ(read_file(file()), written_form(opened_after_the_rename ? kNewTable : kLongerTable)) << when;
    EXPECT_EQ(fs::hard_link_count(file()), 1u) << when;
    EXPECT_TRUE(temp_files(folder_.data()).empty()) << when;
  }
}

// The read at the start waits for a save in place that another copy of the
// game is making: it reads the new table, not what the save has written so
// far.
TEST_F(SaveFaults, TheReadAtTheStartWaitsForASaveInPlace) {
  const std::string new_file = written_form(kNewTable);
  write_file(file(), new_file.substr(0, 30) + kLongOld.substr(30));  // the save part way
  const int saving = ::open(file().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(saving, 0);
  ASSERT_EQ(::flock(saving, LOCK_EX), 0);
  int tries = 0;
  core::set_save_fault([&](SaveStep step) {
    // At its second try the read has found the lock held: the save ends.
    if (step == S::read_lock && ++tries == 2) {
      EXPECT_EQ(::pwrite(saving, new_file.data(), new_file.size(), 0), static_cast<ssize_t>(new_file.size()));
      EXPECT_EQ(::ftruncate(saving, static_cast<off_t>(new_file.size())), 0);
      EXPECT_EQ(::close(saving), 0);
    }
    return 0;
  });
  HeadlessHost host;
  start_headless(host);
  reset_world();
  run_section(Section::hof_load);
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(table_in_memory(), kNewTable);
  EXPECT_EQ(boxes_of(host), "");
}

// A lock that another program holds longer than the bound holds neither the
// game nor a stop: the save in place, and the read at the start, wait for
// it about a second and then go on without it. A stop that comes while the
// save waits comes after the save. A try that a signal breaks (EINTR) is a
// try like any other, within the same second.
TEST_F(SaveFaults, PastTheBoundTheSaveAndTheReadGoOnWithoutTheLock) {
  using Clock = std::chrono::steady_clock;
  const std::string new_file = written_form(kNewTable);
  const Scenario& sc = kTwoNames;
  for (const bool broken : {false, true}) {
    const char* how = broken ? "every try broken by a signal" : "another program's lock";
    SCOPED_TRACE(how);
    prepare(sc);
    const int other = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    if (!broken) {
      ASSERT_EQ(::flock(other, LOCK_SH), 0);  // as a reader that never ends
    }
    int tries = 0;
    const auto read_lock_fault = [&](SaveStep step) {
      if (step != S::read_lock) return 0;
      ++tries;
      return broken ? EINTR : 0;
    };

    HeadlessHost host;
    Clock::time_point start;
    Scenario saving = sc;
    if (broken) {
      saving.fails = S::lock;
      saving.error = EINTR;
    }
    save(host, saving, [&](size_t step) {
      if (step == 0) start = Clock::now();
      if (step == index_of(kInPlaceSteps, S::lock)) host.request_stop();
    });
    const auto saved = Clock::now() - start;
    EXPECT_GE(saved, core::kLockWait);
    EXPECT_EQ(boxes_of(host), "");
    EXPECT_EQ(read_file(file()), new_file);
    EXPECT_EQ(read_file(other_name()), new_file);
    EXPECT_THROW(statement(), GameStop);

    if (!broken) {
      ASSERT_EQ(::flock(other, LOCK_UN), 0);
      ASSERT_EQ(::flock(other, LOCK_EX), 0);  // as a save that never ends
    }
    core::set_save_fault(read_lock_fault);
    HeadlessHost reader;
    start_headless(reader);
    reset_world();
    const auto read_from = Clock::now();
    run_section(Section::hof_load);
    core::set_save_fault({});
    EXPECT_GE(Clock::now() - read_from, core::kLockWait);
    // Tries a few milliseconds apart, not a spin.
    EXPECT_GE(tries, 2);
    EXPECT_LT(tries, 1000);
    EXPECT_EQ(table_in_memory(), kNewTable);
    EXPECT_EQ(boxes_of(reader), "");
    ::close(other);
    if (!broken)
      RecordProperty("save_ms",
                     static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(saved).count()));
  }
}

}  // namespace
}  // namespace valkore::testing
