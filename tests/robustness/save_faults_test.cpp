// The save broken at each of its steps. The real game's hof_save runs with
// the core's fault seam: killed (SIGKILL, in a forked child) before each
// step, and stopped (the host's stop requested) at each step, on the main
// path and in place. Afterwards score.txt is, byte for byte, the old hall of
// fame or the new one (under each of its names, for a file with two); a stop
// waits until the save is done; the next save removes what a killed one left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/flow/hall_of_fame.h"
#include "game/state/state.h"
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
// 71 bytes, shorter than the new table's 81.
const std::string kShortOld = default_score_file();
// 110 bytes, longer.
const std::string kLongOld = written_form(std::vector<double>(10, 1234567));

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

std::vector<Scenario> scenarios() {
  return {
      {"replace: another user's file, a leftover beside it",
       kShortOld,
       true,
       true,
       std::nullopt,
       0,
       {S::remove_leftover, S::make_temp, S::set_owner, S::set_mode, S::write, S::sync, S::close, S::rename,
        S::sync_folder}},
      {"replace: no old file",
       std::nullopt,
       false,
       false,
       std::nullopt,
       0,
       {S::make_temp, S::set_mode, S::write, S::sync, S::close, S::rename, S::sync_folder}},
      {"in place: no temporary file (a folder the player cannot write), the new content longer",
       kShortOld,
       false,
       false,
       S::make_temp,
       EACCES,
       {S::make_temp, S::open_in_place, S::reserve, S::write_in_place, S::cut, S::sync_in_place,
        S::close_in_place}},
      {"in place: no temporary file (no inodes left), the old content longer",
       kLongOld,
       false,
       false,
       S::make_temp,
       ENOSPC,
       {S::make_temp, S::open_in_place, S::write_in_place, S::cut, S::sync_in_place, S::close_in_place}},
      {"in place: the rename refused (EBUSY)",
       kLongOld,
       false,
       false,
       S::rename,
       EBUSY,
       {S::make_temp, S::set_mode, S::write, S::sync, S::close, S::rename, S::open_in_place,
        S::write_in_place, S::cut, S::sync_in_place, S::close_in_place}},
      {"in place: a second hard link, the old content longer",
       kLongOld,
       false,
       false,
       std::nullopt,
       0,
       {S::open_in_place, S::write_in_place, S::cut, S::sync_in_place, S::close_in_place},
       true},
      {"in place: the owner cannot be given",
       kShortOld,
       true,
       false,
       S::set_owner,
       EPERM,
       {S::make_temp, S::set_owner, S::open_in_place, S::reserve, S::write_in_place, S::cut, S::sync_in_place,
        S::close_in_place}},
  };
}

size_t index_of(const std::vector<SaveStep>& steps, SaveStep step) {
  return static_cast<size_t>(std::find(steps.begin(), steps.end(), step) - steps.begin());
}

class SaveFaults : public ::testing::Test {
 protected:
  void TearDown() override { core::set_save_fault({}); }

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
    if (sc.leftover) write_file(folder_.data() / ".score.txt.Left01", " 1 \r\n");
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
    for (int k = 1; k <= 10; ++k) g.hof_score.at(k) = kNewTable[static_cast<size_t>(k - 1)];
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
    std::vector<std::string> taken;
    core::set_save_fault([&](SaveStep step) {
      taken.push_back(core::save_step_name(step));
      return sc.fails && *sc.fails == step ? sc.error : 0;
    });
    HeadlessHost host;
    start_headless(host);
    reset_world();
    for (int k = 1; k <= 10; ++k) g.hof_score.at(k) = kNewTable[static_cast<size_t>(k - 1)];
    hof_save();
    core::set_save_fault({});
    std::vector<std::string> expected;
    for (SaveStep s : sc.steps) expected.push_back(core::save_step_name(s));
    EXPECT_EQ(taken, expected);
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

// A stop requested at any step (a window close, SIGTERM, Ctrl+Break) waits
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

}  // namespace
}  // namespace valkore::testing
