// The hall of fame read and saved through the real game, whatever stands at
// datavalkore/score.txt: a FIFO, a link to a device, a huge sparse file, a
// file in a folder the player cannot write, no file in a folder the player
// cannot write or on a read-only mount, no inodes left, a bind-mounted file,
// a full disk, a file of another owner, a symbolic link, a second hard link,
// leftovers of a killed save. Each case plays a whole game and checks its
// boxes and their lines, the game going on, and the file afterwards byte for
// byte with its owner and mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/errors.h"
#include "tests/robustness/robustness_support.h"
#include "tests/robustness/save_support.h"

namespace valkore::testing {
namespace {

namespace fs = std::filesystem;

std::vector<int> repeated(std::vector<int> head, int number, int times) {
  head.insert(head.end(), static_cast<size_t>(times), number);
  return head;
}

// The boxes of a hall of fame that is no file, and of a save refused at the
// open: the open's box, then one for each of the ten reads or writes.
const std::vector<int> kNoFile = repeated({kErrFileNotFound}, kErrBadFile, 10);
const std::vector<int> kRefused = repeated({kErrPermission}, kErrBadFile, 10);

constexpr uid_t kOtherUser = 12345;
constexpr gid_t kOtherGroup = 12346;
constexpr uid_t kPlayer = 12347;  // a player who is not root

struct Stat {
  bool exists = false;
  struct stat st {};
};
Stat lstat_of(const fs::path& p) {
  Stat s;
  s.exists = ::lstat(p.c_str(), &s.st) == 0;
  return s;
}

// What a case leaves standing while its game is played.
struct Standing {
  std::string skip;  // why the case cannot run here, or empty
  std::vector<std::unique_ptr<Mount>> mounts;
};

struct Case {
  const char* name;
  // Makes the case in the program's data folder.
  std::function<void(const fs::path& data, Standing& setup)> prepare;
  std::vector<int> start_boxes;
  std::vector<int> save_boxes;
  // The file's bytes after the game, given the bytes before and the table
  // in memory after it (the new hall of fame).
  enum class After { old_file, new_table, not_a_file, no_file } after;
  // Where the hall of fame's bytes are (from the data folder).
  std::string file = "score.txt";
  // Played by this user and group in a child (0: by root, in the test).
  uid_t player = 0;
  gid_t player_group = 0;
  // What else the case checks.
  std::function<void(const fs::path& data)> check = nullptr;
  // The case puts files beside score.txt, and `check` tells what stays of them.
  bool files_beside = false;
};

bool is_root() { return ::geteuid() == 0; }

void fill_inodes(const fs::path& folder) {
  for (int k = 0;; ++k) {
    const int fd = ::open((folder / ("inode-" + std::to_string(k))).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return;
    ::close(fd);
  }
}

void fill_space(const fs::path& folder) {
  const int fd = ::open((folder / "filler").c_str(), O_CREAT | O_WRONLY, 0644);
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

// A field of /proc/self/status in kilobytes: VmRSS, resident memory now,
// or VmHWM, its peak since the process started or the peak was restarted.
long status_kb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// The peak of resident memory starts again from what is resident now; false
// when it cannot.
bool restart_peak_memory() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.close();
  return !out.fail();
}

std::vector<Case> cases() {
  // What the game held at most beyond what the process held before it, for
  // a case that reads a file too large to read whole: the process's own
  // figure, which neither a neighbour nor a test run before it in the same
  // process changes.
  const auto resident_before = std::make_shared<long>(0);
  return {
      {"a FIFO",
       [](const fs::path& data, Standing&) {
         fs::remove(data / "score.txt");
         ASSERT_EQ(::mkfifo((data / "score.txt").c_str(), 0644), 0);
       },
       kNoFile, kRefused, Case::After::not_a_file, "score.txt", 0, 0,
       [](const fs::path& data) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(data / "score.txt"))); }},

      {"a link to /dev/zero",
       [](const fs::path& data, Standing&) {
         fs::remove(data / "score.txt");
         fs::create_symlink("/dev/zero", data / "score.txt");
       },
       kNoFile, kRefused, Case::After::not_a_file, "score.txt", 0, 0,
       [](const fs::path& data) {
         EXPECT_EQ(fs::read_symlink(data / "score.txt"), "/dev/zero");
         EXPECT_TRUE(fs::is_character_file("/dev/zero"));
       }},

      {"a 50 GB sparse file",
       [resident_before](const fs::path& data, Standing& setup) {
         fs::resize_file(data / "score.txt", 0);
         if (::truncate((data / "score.txt").c_str(), 50LL << 30) != 0)
           setup.skip = "no room for the sparse file";
         EXPECT_TRUE(restart_peak_memory());
         *resident_before = status_kb("VmRSS");
       },
       // Its first 4 MB are zero bytes: a field that the bound cuts, then the end.
       repeated({}, kErrPastEnd, 10),
       {},
       Case::After::new_table,
       "score.txt",
       0,
       0,
       [resident_before](const fs::path&) {
         ASSERT_GT(*resident_before, 0);
         // The 4 MB read and little else (8 MB seen under the sanitizers).
         EXPECT_LT(status_kb("VmHWM") - *resident_before, 24 * 1024) << "kilobytes";
       }},

      {"a folder the player cannot write, a score.txt they can",
       [](const fs::path& data, Standing& setup) {
         if (!is_root()) setup.skip = "needs root to play as another user";
         fs::permissions(data.parent_path(), fs::perms::owner_all | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read |
                                                 fs::perms::others_exec);
         fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
         ASSERT_EQ(::chown((data / "score.txt").c_str(), kPlayer, kPlayer), 0);
       },
       {},
       {},
       Case::After::new_table,
       "score.txt",
       kPlayer,
       kPlayer,
       [](const fs::path& data) {
         const Stat s = lstat_of(data / "score.txt");
         EXPECT_EQ(s.st.st_uid, kPlayer);
         EXPECT_EQ(s.st.st_gid, kPlayer);
       }},

      {"no score.txt, a folder the player cannot write (0555)",
       [](const fs::path& data, Standing& setup) {
         if (!is_root()) setup.skip = "needs root to play as another user";
         fs::remove(data / "score.txt");
         fs::permissions(data.parent_path(), fs::perms(0755));
         ASSERT_EQ(::chown(data.c_str(), kPlayer, kPlayer), 0);
         fs::permissions(data, fs::perms(0555));
       },
       kNoFile, kRefused, Case::After::no_file, "score.txt", kPlayer, kPlayer},

      {"no score.txt, a read-only mount",
       [](const fs::path& data, Standing& setup) {
         fs::remove(data / "score.txt");
         auto mount = small_file_system(data, "size=4m");
         if (!mount || !mount->make_read_only()) {
           setup.skip = "no read-only tmpfs mount allowed here";
           return;
         }
         setup.mounts.push_back(std::move(mount));
       },
       kNoFile, kRefused, Case::After::no_file},

      {"no inodes left",
       [](const fs::path& data, Standing& setup) {
         auto mount = small_file_system(data, "size=4m,nr_inodes=200");
         if (!mount) {
           setup.skip = "no tmpfs mount allowed here";
           return;
         }
         fill_inodes(data);
         setup.mounts.push_back(std::move(mount));
       },
       {},
       {},
       Case::After::new_table},

      {"score.txt bind-mounted (the rename refused: EBUSY)",
       [](const fs::path& data, Standing& setup) {
         const fs::path source = data.parent_path() / "bound.txt";
         fs::copy_file(data / "score.txt", source);
         auto mount = Mount::bind(source, data / "score.txt");
         if (!mount) {
           setup.skip = "no bind mount allowed here";
           return;
         }
         setup.mounts.push_back(std::move(mount));
       },
       {},
       {},
       Case::After::new_table,
       "score.txt",
       0,
       0,
       [](const fs::path& data) {
         // Written through the mount into the bound file itself.
         EXPECT_EQ(read_file(data.parent_path() / "bound.txt"), read_file(data / "score.txt"));
       }},

      {"a full disk",
       [](const fs::path& data, Standing& setup) {
         auto mount = small_file_system(data, "size=1m");
         if (!mount) {
           setup.skip = "no tmpfs mount allowed here";
           return;
         }
         fill_space(data);
         setup.mounts.push_back(std::move(mount));
       },
       {},
       {kErrDiskFull},
       Case::After::old_file},

      {"owned by another user (0664), played by root",
       [](const fs::path& data, Standing& setup) {
         if (!is_root()) setup.skip = "needs root to give the file away";
         ASSERT_EQ(::chown((data / "score.txt").c_str(), kOtherUser, kOtherGroup), 0);
         fs::permissions(data / "score.txt", fs::perms(0664));
       },
       {},
       {},
       Case::After::new_table,
       "score.txt",
       0,
       0,
       [](const fs::path& data) {
         const Stat s = lstat_of(data / "score.txt");
         EXPECT_EQ(s.st.st_uid, kOtherUser);
         EXPECT_EQ(s.st.st_gid, kOtherGroup);
         EXPECT_EQ(s.st.st_mode & 07777, 0664u);
       }},

      {"owned by another user (0664), played by a member of its group",
       [](const fs::path& data, Standing& setup) {
         if (!is_root()) setup.skip = "needs root to play as another user";
         fs::permissions(data.parent_path(), fs::perms(0755));
         // The folder lets the player make a temporary file, which cannot be
         // given the owner: the save writes in place.
         ASSERT_EQ(::chown(data.c_str(), 0, kOtherGroup), 0);
         fs::permissions(data, fs::perms(0775));
         ASSERT_EQ(::chown((data / "score.txt").c_str(), kOtherUser, kOtherGroup), 0);
         fs::permissions(data / "score.txt", fs::perms(0664));
       },
       {},
       {},
       Case::After::new_table,
       "score.txt",
       kPlayer,
       kOtherGroup,
       [](const fs::path& data) {
         const Stat s = lstat_of(data / "score.txt");
         EXPECT_EQ(s.st.st_uid, kOtherUser);
         EXPECT_EQ(s.st.st_gid, kOtherGroup);
         EXPECT_EQ(s.st.st_mode & 07777, 0664u);
       }},

      {"a symbolic link to a file elsewhere",
       [](const fs::path& data, Standing&) {
         const fs::path elsewhere = data.parent_path() / "elsewhere";
         fs::create_directory(elsewhere);
         fs::rename(data / "score.txt", elsewhere / "hof.txt");
         fs::permissions(elsewhere / "hof.txt", fs::perms(0640));
         fs::create_symlink("../elsewhere/hof.txt", data / "score.txt");
       },
       {},
       {},
       Case::After::new_table,
       "../elsewhere/hof.txt",
       0,
       0,
       [](const fs::path& data) {
         EXPECT_EQ(fs::read_symlink(data / "score.txt"), "../elsewhere/hof.txt");
         const fs::path elsewhere = data.parent_path() / "elsewhere";
         EXPECT_EQ(lstat_of(elsewhere / "hof.txt").st.st_mode & 07777, 0640u);
         EXPECT_TRUE(temp_files(elsewhere).empty());
       }},

      {"a second hard link",
       [](const fs::path& data, Standing&) { fs::create_hard_link(data / "score.txt", data / "other.txt"); },
       {},
       {},
       Case::After::new_table,
       "score.txt",
       0,
       0,
       [](const fs::path& data) {
         // Still one file with both names: the other one sees the new table.
         const Stat s = lstat_of(data / "score.txt");
         const Stat other = lstat_of(data / "other.txt");
         EXPECT_EQ(s.st.st_ino, other.st.st_ino);
         EXPECT_EQ(s.st.st_nlink, 2u);
         EXPECT_EQ(read_file(data / "other.txt"), read_file(data / "score.txt"));
       }},

      {"leftovers of a killed save",
       [](const fs::path& data, Standing& setup) {
         if (!is_root()) setup.skip = "needs root to make another user's file";
         write_file(data / ".score.txt.valkore-save-a1B2c3", " 1 \r\n");  // ours: removed
         write_file(data / ".score.txt.valkore-save-Zz9Zz9", "");         // ours: removed
         write_file(data / ".score.txt.valkore-save-other1", " 2 \r\n");  // another user's: stays
         ASSERT_EQ(::chown((data / ".score.txt.valkore-save-other1").c_str(), kOtherUser, kOtherGroup), 0);
         // No regular file: stays.
         fs::create_symlink("score.txt", data / ".score.txt.valkore-save-link12");
         write_file(data / ".score.txt.valkore-save-12345", "");  // not the temporary name: stays
         write_file(data / ".score.txt.valkore-save-1234567", "");
         write_file(data / ".notes.txt.valkore-save-ABCDEF", "");
       },
       {},
       {},
       Case::After::new_table,
       "score.txt",
       0,
       0,
       [](const fs::path& data) {
         EXPECT_EQ(
             temp_files(data),
             (std::vector<std::string>{".score.txt.valkore-save-12345", ".score.txt.valkore-save-1234567",
                                       ".score.txt.valkore-save-link12", ".score.txt.valkore-save-other1"}));
         EXPECT_TRUE(fs::exists(data / ".notes.txt.valkore-save-ABCDEF"));
       },
       true},

      {"leftovers of a killed save, one that the player cannot open (so cannot lock)",
       [](const fs::path& data, Standing& setup) {
         if (!is_root()) setup.skip = "needs root to play as another user";
         fs::permissions(data.parent_path(), fs::perms(0755));
         ASSERT_EQ(::chown(data.c_str(), kPlayer, kOtherGroup), 0);
         ASSERT_EQ(::chown((data / "score.txt").c_str(), kPlayer, kOtherGroup), 0);
         for (const char* name : {".score.txt.valkore-save-Open01", ".score.txt.valkore-save-Shut01"}) {
           write_file(data / name, " 1 \r\n");
           ASSERT_EQ(::chown((data / name).c_str(), kPlayer, kOtherGroup), 0);
         }
         fs::permissions(data / ".score.txt.valkore-save-Shut01", fs::perms::none);
       },
       {},
       {},
       Case::After::new_table,
       "score.txt",
       kPlayer,
       kOtherGroup,
       [](const fs::path& data) {
         EXPECT_EQ(temp_files(data), (std::vector<std::string>{".score.txt.valkore-save-Shut01"}));
       },
       true},

      {"the player's own files beside it: a backup, a copying tool's temporary file",
       [](const fs::path& data, Standing&) {
         write_file(data / ".score.txt.backup", " 7 \r\n");
         write_file(data / ".score.txt.a1B2c3", " 8 \r\n");
         write_file(data / ".score.txt.valkore", " 9 \r\n");
       },
       {},
       {},
       Case::After::new_table,
       "score.txt",
       0,
       0,
       [](const fs::path& data) {
         EXPECT_EQ(read_file(data / ".score.txt.backup"), " 7 \r\n");
         EXPECT_EQ(read_file(data / ".score.txt.a1B2c3"), " 8 \r\n");
         EXPECT_EQ(read_file(data / ".score.txt.valkore"), " 9 \r\n");
         EXPECT_EQ(temp_files(data), (std::vector<std::string>{".score.txt.a1B2c3", ".score.txt.backup",
                                                               ".score.txt.valkore"}));
       },
       true},
  };
}

// Where the save's boxes stand: a refusal at the open, each write's box at
// its write, a failure of the save itself at the close.
std::vector<int> lines_of(const std::vector<int>& boxes) {
  const char* const file = "game/flow/hall_of_fame.cpp";
  const int open = source_line(file, "void hof_save()", "open_file(");
  const int write = source_line(file, "void hof_save()", "write_text_to_file(");
  const int close = source_line(file, "void hof_save()", "close_file(");
  EXPECT_TRUE(open > 0 && write > open && close > write);
  std::vector<int> lines;
  for (int n : boxes) lines.push_back(n == kErrBadFile ? write : n == kErrDiskFull ? close : open);
  return lines;
}

class Save : public ::testing::Test {
 protected:
  Watchdog watchdog_{600};
};

TEST_F(Save, WhateverStandsAtScoreTxtTheGameGoesOn) {
  int played = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    ProgramFolder folder(DataPictures::blocks);
    const fs::path data = folder.data();
    // A table that any score above 5 enters.
    write_file(data / "score.txt", written_form(std::vector<double>(10, 5)));
    Standing setup;
    c.prepare(data, setup);
    if (!setup.skip.empty()) {
      std::printf("skipped \"%s\": %s\n", c.name, setup.skip.c_str());
      continue;
    }
    const fs::path file = data / c.file;
    // (Neither a FIFO nor a device is read here, nor the sparse file whole.)
    const std::string before = c.after == Case::After::not_a_file || c.after == Case::After::no_file ||
                                       fs::file_size(file) > (1 << 20)
                                   ? ""
                                   : read_file(file);

    GameResult r;
    if (c.player != 0) {
      const ChildEnd end = in_child([&] {
        become(c.player, c.player_group);
        return encode(play_one_game());
      });
      ASSERT_EQ(end.exit_code, 0);
      r = decode(end.out);
    } else {
      r = play_one_game();
    }
    ++played;

    EXPECT_EQ(r.start_boxes, c.start_boxes);
    EXPECT_EQ(r.save_boxes, c.save_boxes);
    EXPECT_EQ(r.save_lines, lines_of(c.save_boxes));
    EXPECT_EQ(r.games, 1);
    EXPECT_TRUE(r.back_at_attract);
    if (c.after == Case::After::old_file) {
      EXPECT_EQ(read_file(file), before);
    }
    if (c.after == Case::After::new_table) {
      EXPECT_EQ(read_file(file), r.table);
      EXPECT_NE(r.table, before);  // the game's score is in it
    }
    if (c.after == Case::After::no_file) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    } else if (c.after != Case::After::not_a_file) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    }
    if (c.check) c.check(data);
    if (!c.files_beside) {
      EXPECT_TRUE(temp_files(data).empty());
    }
  }
  EXPECT_GT(played, 0);
}

}  // namespace
}  // namespace valkore::testing
