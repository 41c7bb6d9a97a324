// Text files: number fields read back, the written form, the errors of a
// missing file, a missing folder and a read-only file, what is read (a
// regular file, its first 4 MB), and the save that replaces its file in one
// step, with the boxes of its failures.
#include "platform/core/text_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/errors.h"
#include "platform/headless/headless_host.h"
#include "platform/platform.h"

namespace valkore {
namespace {

namespace fs = std::filesystem;

class TextFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_start(&host_);
    dir_ = fs::temp_directory_path() / ("valkore-text-files-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    core::set_save_fault({});
    platform_start(&host_);  // drops any file still open
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<int> box_numbers() const {
    std::vector<int> numbers;
    for (const auto& b : host_.boxes()) numbers.push_back(b.number);
    return numbers;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Reads `count` numbers from a file holding `bytes`.
  std::vector<double> read_all(const std::string& bytes, int count) {
    put("in.txt", bytes);
    open_file(path("in.txt"), FileMode::read, 1);
    std::vector<double> values;
    for (int i = 0; i < count; ++i) values.push_back(read_number_from_file(1));
    close_file(1);
    return values;
  }

  HeadlessHost host_;
  fs::path dir_;
};

TEST_F(TextFiles, ReadsNumberFields) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<double> values;
  };
  const std::vector<Case> cases = {
      {"written form", " 1000 \r\n 900 \r\n", {1000, 900}},
      {"leading blanks and tabs", "   \t 42\r\n7", {42, 7}},
      {"signs", "-5\r\n+6\r\n-0.25\r\n", {-5, 6, -0.25}},
      {"commas", "1,2,3", {1, 2, 3}},
      {"blanks around a comma", "1 , 2 ,3", {1, 2, 3}},
      {"LF line ends", "10\n20\n", {10, 20}},
      {"CR line ends", "10\r20\r", {10, 20}},
      {"an empty line is a zero field", "10\r\n\r\n30\r\n", {10, 0, 30}},
      {"an empty field between commas", "10,,30", {10, 0, 30}},
      {"a word is a zero field", "abc\r\n5\r\n", {0, 5}},
      {"a word after the number is skipped", "12abc,13", {12, 13}},
      {"a blank ends the field", "1 2 3\r\n4", {1, 2, 3, 4}},
      {"two words on a line", "ab cd\r\n9", {0, 0, 9}},
      {"a lone sign has no digits", "-\r\n8", {0, 8}},
      {"fractions", ".5\r\n5.\r\n1.25", {0.5, 5, 1.25}},
      {"exponent form", " 1.234568E+07 \r\n 5E-01 \r\n", {12345680, 0.5}},
      {"an E without digits ends the number", "3E,4", {3, 4}},
      {"single precision", "0.1\r\n16777217", {static_cast<double>(0.1f), 16777216}},
      {"last field without line end", "77", {77}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_all(c.bytes, static_cast<int>(c.values.size())), c.values) << c.what;
  }
  EXPECT_TRUE(host_.boxes().empty());
}

TEST_F(TextFiles, ReadingPastTheEndIsError62AndGivesZero) {
  const std::vector<double> values = read_all(" 5 \r\n 6 \r\n   ", 4);
  EXPECT_EQ(values, (std::vector<double>{5, 6, 0, 0}));
  EXPECT_EQ(box_numbers(), (std::vector<int>{kErrPastEnd, kErrPastEnd}));
  EXPECT_EQ(host_.boxes()[0].description, "Input past end of file");
}

TEST_F(TextFiles, MissingFileIsError53ThenEveryReadIs52) {
  const int open_line = __LINE__ + 1;
  open_file(path("missing.txt"), FileMode::read, 1);
  std::vector<double> values;
  for (int i = 0; i < 3; ++i) values.push_back(read_number_from_file(1));
  close_file(1);  // closing a file that never opened does nothing
  EXPECT_EQ(values, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(box_numbers(), (std::vector<int>{kErrFileNotFound, kErrBadFile, kErrBadFile, kErrBadFile}));
  EXPECT_EQ(host_.boxes()[0].line, open_line);
  EXPECT_EQ(host_.boxes()[0].description, "File not found");
  EXPECT_EQ(host_.boxes()[1].description, "Bad file name or number");
}

TEST_F(TextFiles, WritesNumberTextABlankAndCrLf) {
  open_file(path("out.txt"), FileMode::write, 1);
  for (double v : {1000.0, 100.0, 0.0, -5.0, 0.5, 12345678.0}) write_text_to_file(1, v);
  close_file(1);
  EXPECT_EQ(get("out.txt"), " 1000 \r\n 100 \r\n 0 \r\n-5 \r\n .5 \r\n 1.234568E+07 \r\n");
  EXPECT_TRUE(host_.boxes().empty());
  // What is written reads back.
  open_file(path("out.txt"), FileMode::read, 1);
  EXPECT_EQ(read_number_from_file(1), 1000);
  EXPECT_EQ(read_number_from_file(1), 100);
  close_file(1);
}

TEST_F(TextFiles, OpenForWritingFailsThenEveryWriteIs52) {
  put("locked.txt", " 1 \r\n");
  fs::permissions(dir_ / "locked.txt", fs::perms::owner_read | fs::perms::group_read);
  struct Case {
    std::string path;
    int error;
  };
  // A link to a file in a missing folder: no folder to make it in.
  fs::create_symlink("no-such-folder/hof.txt", dir_ / "dangling");
  const std::vector<Case> cases = {
      {path("no-such-folder/score.txt"), kErrPathNotFound},
      {path("dangling"), kErrPathNotFound},
      {path("locked.txt"), kErrPermission},
  };
  for (const Case& c : cases) {
    HeadlessHost host;
    platform_start(&host);
    open_file(c.path, FileMode::write, 1);
    for (int i = 0; i < 3; ++i) write_text_to_file(1, 7);
    close_file(1);
    std::vector<int> numbers;
    for (const auto& b : host.boxes()) numbers.push_back(b.number);
    EXPECT_EQ(numbers, (std::vector<int>{c.error, kErrBadFile, kErrBadFile, kErrBadFile})) << c.path;
  }
  // The read-only file is left as it was, content and mode; no folder was made.
  EXPECT_EQ(get("locked.txt"), " 1 \r\n");
  EXPECT_EQ(fs::status(dir_ / "locked.txt").permissions(), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"dangling", "locked.txt"}));
}

TEST_F(TextFiles, SaveReplacesTheFileInOneStepAtClose) {
  put("score.txt", " 1 \r\n 2 \r\n");
  fs::permissions(dir_ / "score.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  open_file(path("score.txt"), FileMode::write, 1);
  write_text_to_file(1, 30);
  write_text_to_file(1, 40);
  // Until the close, the old file stands whole.
  EXPECT_EQ(get("score.txt"), " 1 \r\n 2 \r\n");
  close_file(1);
  EXPECT_EQ(get("score.txt"), " 30 \r\n 40 \r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"score.txt"}));  // no temporary file left
  EXPECT_EQ(fs::status(dir_ / "score.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(host_.boxes().empty());
}

TEST_F(TextFiles, SaveCreatesAMissingFile) {
  open_file(path("new.txt"), FileMode::write, 1);
  write_text_to_file(1, 9);
  close_file(1);
  EXPECT_EQ(get("new.txt"), " 9 \r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"new.txt"}));
}

TEST_F(TextFiles, SaveCutShortLeavesTheOldFile) {
  put("score.txt", " 1 \r\n");
  open_file(path("score.txt"), FileMode::write, 1);
  write_text_to_file(1, 5);
  platform_start(&host_);  // the program ends before the close
  EXPECT_EQ(get("score.txt"), " 1 \r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"score.txt"}));
}

TEST_F(TextFiles, WritesInPlaceWhereNoTemporaryFileFits) {
  // A name so long that no longer name fits beside it in the folder.
  const std::string name(250, 'n');
  put(name, " 1 \r\n 2 \r\n");
  open_file(path(name), FileMode::write, 1);
  write_text_to_file(1, 3);
  EXPECT_EQ(get(name), " 1 \r\n 2 \r\n");  // the old content stands until the close
  close_file(1);
  EXPECT_EQ(get(name), " 3 \r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{name}));
  EXPECT_TRUE(host_.boxes().empty());
}

TEST_F(TextFiles, BadFileNumbersAre52) {
  put("in.txt", "5");
  open_file(path("in.txt"), FileMode::read, 1);
  EXPECT_EQ(read_number_from_file(2), 0);  // not open
  write_text_to_file(1, 3);                // open for reading, not writing
  open_file(path("in.txt"), FileMode::read, 0);
  EXPECT_EQ(read_number_from_file(1), 5);
  close_file(1);
  EXPECT_EQ(read_number_from_file(1), 0);  // closed
  EXPECT_EQ(box_numbers(), (std::vector<int>{kErrBadFile, kErrBadFile, kErrBadFile, kErrBadFile}));
}

TEST_F(TextFiles, OnlyARegularFileIsRead) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  fs::create_directory(dir_ / "folder");
  fs::create_symlink("/dev/zero", dir_ / "zero");
  for (const char* name : {"fifo", "folder", "zero"}) {
    HeadlessHost host;
    platform_start(&host);
    const int open_line = __LINE__ + 1;
    open_file(path(name), FileMode::read, 1);
    EXPECT_EQ(read_number_from_file(1), 0) << name;
    ASSERT_EQ(host.boxes().size(), 2u) << name;
    EXPECT_EQ(host.boxes()[0].number, kErrFileNotFound) << name;
    EXPECT_EQ(host.boxes()[0].line, open_line) << name;
    EXPECT_EQ(host.boxes()[1].number, kErrBadFile) << name;
  }
}

// On a file system that takes no locks the file is read as it stands, at once.
TEST_F(TextFiles, AFileSystemWithoutLocksIsReadAsItStands) {
  int tries = 0;
  core::set_save_fault([&](core::SaveStep step) {
    if (step != core::SaveStep::read_lock) return 0;
    ++tries;
    return ENOLCK;
  });
  EXPECT_EQ(read_all(" 5 \r\n 6 \r\n", 2), (std::vector<double>{5, 6}));
  EXPECT_EQ(tries, 1);
  EXPECT_TRUE(host_.boxes().empty());
}

// Only the first 4 MB of a file are read. A field whose end lies past them
// is input past the end, never the number its first part makes; a field
// that ends within them reads whole.
TEST_F(TextFiles, OnlyTheFirst4MBAreReadAndAFieldTheyCutIsPastTheEnd) {
  constexpr size_t kBound = size_t{4} << 20;
  const auto blanks = [](size_t n) { return std::string(n, ' '); };
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<double> values;
    size_t boxes;  // 62s, from the first read
  };
  const std::vector<Case> cases = {
      {"a field ends at the bound, the next past it", blanks(kBound - 7) + "12345\r\n 5 \r\n", {12345, 0}, 1},
      {"a CR at the bound, its LF past it", blanks(kBound - 6) + "12345\r\n 5 \r\n", {12345, 0}, 1},
      {"the digits cut", blanks(kBound - 3) + "12345\r\n 5 \r\n", {0, 0}, 2},
      {"the digits cut by one", blanks(kBound - 5) + "123456\r\n", {0}, 1},
      {"the blank after the number cut", blanks(kBound - 6) + "12345 \r\n", {0}, 1},
      {"an exponent cut", blanks(kBound - 4) + "12E+30\r\n", {0}, 1},
      {"a word cut", std::string(kBound - 3, 'x') + "xxx\r\n 5 \r\n", {0, 0}, 2},
      {"blanks past the bound", blanks(kBound + 10) + " 7 \r\n", {0}, 1},
      {"the file ends at the bound, no line end", blanks(kBound - 5) + "12345", {12345, 0}, 1},
      {"a megabyte of blanks before the fields",
       blanks(size_t{1} << 20) + " 1000 \r\n 900 \r\n",
       {1000, 900},
       0},
      {"a 5000-character word", std::string(5000, 'w') + "\r\n 900 \r\n", {0, 900}, 0},
  };
  for (const Case& c : cases) {
    HeadlessHost host;
    platform_start(&host);
    EXPECT_EQ(read_all(c.bytes, static_cast<int>(c.values.size())), c.values) << c.what;
    std::vector<int> numbers;
    for (const auto& b : host.boxes()) numbers.push_back(b.number);
    EXPECT_EQ(numbers, std::vector<int>(c.boxes, kErrPastEnd)) << c.what;
  }
}

// Each failure of the save through the fault seam: its box at the close's
// line, and the file afterwards.
TEST_F(TextFiles, SaveFailuresGiveTheirBoxAndKeepTheOldFile) {
  using S = core::SaveStep;
  const std::string old_file = " 1 \r\n 2 \r\n";
  const std::string new_file = " 30 \r\n 40 \r\n 50 \r\n";  // longer than the old
  struct Case {
    const char* what;
    std::map<S, int> faults;
    int box;  // 0: none
    bool saved;
  };
  const std::vector<Case> cases = {
      {"disk full at the write", {{S::write, ENOSPC}}, kErrDiskFull, false},
      {"quota at the sync", {{S::sync, EDQUOT}}, kErrDiskFull, false},
      {"disk full at the close", {{S::close, ENOSPC}}, kErrDiskFull, false},
      {"an I/O error at the write", {{S::write, EIO}}, kErrDeviceIO, false},
      {"no temporary file", {{S::make_temp, EACCES}}, 0, true},
      {"no rename across devices", {{S::rename, EXDEV}}, 0, true},
      {"no temporary file, disk full in place",
       {{S::make_temp, ENOSPC}, {S::reserve, ENOSPC}},
       kErrDiskFull,
       false},
      {"no temporary file, no fallocate", {{S::make_temp, EACCES}, {S::reserve, EOPNOTSUPP}}, 0, true},
      {"no temporary file, no locks", {{S::make_temp, EACCES}, {S::lock, ENOLCK}}, 0, true},
      {"no temporary file, the old bytes unreadable",
       {{S::make_temp, EACCES}, {S::read_old, EIO}},
       kErrDeviceIO,
       false},
      {"no temporary file, the file cannot be opened",
       {{S::make_temp, EACCES}, {S::open_in_place, EACCES}},
       kErrPermission,
       false},
  };
  for (const Case& c : cases) {
    put("score.txt", old_file);
    core::set_save_fault([&](S step) {
      const auto it = c.faults.find(step);
      return it == c.faults.end() ? 0 : it->second;
    });
    HeadlessHost host;
    platform_start(&host);
    open_file(path("score.txt"), FileMode::write, 1);
    for (double v : {30, 40, 50}) write_text_to_file(1, v);
    const int close_line = __LINE__ + 1;
    close_file(1);
    core::set_save_fault({});
    if (c.box == 0) {
      EXPECT_TRUE(host.boxes().empty()) << c.what;
    } else {
      ASSERT_EQ(host.boxes().size(), 1u) << c.what;
      EXPECT_EQ(host.boxes()[0].number, c.box) << c.what;
      EXPECT_EQ(host.boxes()[0].line, close_line) << c.what;
    }
    EXPECT_EQ(get("score.txt"), c.saved ? new_file : old_file) << c.what;
    EXPECT_EQ(entries(), (std::vector<std::string>{"score.txt"})) << c.what;
  }
  platform_start(&host_);
  EXPECT_STREQ(error_description(kErrDiskFull), "Disk full");
  EXPECT_STREQ(error_description(kErrDeviceIO), "Device I/O error");
}

TEST_F(TextFiles, SaveThroughALinkWritesItsTarget) {
  fs::create_directory(dir_ / "elsewhere");
  put("elsewhere/hof.txt", " 1 \r\n");
  fs::create_symlink("elsewhere/hof.txt", dir_ / "first");
  fs::create_symlink(dir_ / "first", dir_ / "score.txt");  // a link to a link
  open_file(path("score.txt"), FileMode::write, 1);
  write_text_to_file(1, 7);
  close_file(1);
  EXPECT_EQ(get("elsewhere/hof.txt"), " 7 \r\n");
  EXPECT_EQ(fs::read_symlink(dir_ / "score.txt"), dir_ / "first");
  EXPECT_EQ(fs::read_symlink(dir_ / "first"), "elsewhere/hof.txt");
  EXPECT_EQ(entries(), (std::vector<std::string>{"elsewhere", "first", "score.txt"}));
  EXPECT_TRUE(host_.boxes().empty());
}

// A temporary file of a killed save is removed by the next save only where
// it is not another save's: a file whose lock is not free at once (a
// running save holds it, or a signal broke the try) stays for a later save,
// as does another file that took its name meanwhile. On a file system
// without locks it is removed as it stands.
TEST_F(TextFiles, TheSweepRemovesOnlyALeftoverThatNoSaveHolds) {
  using S = core::SaveStep;
  const std::string leftover = ".score.txt.valkore-save-Left01";
  enum class Meanwhile { nothing, held, another_file };
  struct Case {
    const char* what;
    Meanwhile meanwhile;
    int lock_error;  // the sweep's try of the lock fails so; 0: it is tried
    bool removed;
  };
  const std::vector<Case> cases = {
      {"a leftover", Meanwhile::nothing, 0, true},
      {"held by a running save", Meanwhile::held, 0, false},
      {"another file put at its name", Meanwhile::another_file, 0, false},
      {"the try broken by a signal", Meanwhile::nothing, EINTR, false},
      {"no locks", Meanwhile::nothing, ENOLCK, true},
      {"no locks, held by a running save", Meanwhile::held, ENOLCK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("score.txt", " 1 \r\n");
    put(leftover, " 2 \r\n");
    const int holder = ::open(path(leftover).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    if (c.meanwhile == Meanwhile::held) {
      ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    }
    core::set_save_fault([&](S step) {
      if (step != S::lock_leftover) return 0;
      if (c.meanwhile == Meanwhile::another_file) {
        put("another", " 3 \r\n");
        EXPECT_EQ(::rename(path("another").c_str(), path(leftover).c_str()), 0);
      }
      return c.lock_error;
    });
    HeadlessHost host;
    platform_start(&host);
    open_file(path("score.txt"), FileMode::write, 1);
    write_text_to_file(1, 30);
    close_file(1);
    core::set_save_fault({});
    ::close(holder);
    EXPECT_TRUE(host.boxes().empty());
    EXPECT_EQ(get("score.txt"), " 30 \r\n");
    if (c.removed) {
      EXPECT_EQ(entries(), (std::vector<std::string>{"score.txt"}));
      continue;
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{leftover, "score.txt"}));
    EXPECT_EQ(get(leftover), c.meanwhile == Meanwhile::another_file ? " 3 \r\n" : " 2 \r\n");
    // Once nobody holds it, the next save removes it.
    open_file(path("score.txt"), FileMode::write, 1);
    write_text_to_file(1, 40);
    close_file(1);
    EXPECT_EQ(entries(), (std::vector<std::string>{"score.txt"}));
    fs::remove(dir_ / leftover);
  }
}

// A save's own temporary file that another copy's sweep has locked first,
// to remove it, is left to that sweep: the save makes another at once and
// replaces the file with it.
TEST_F(TextFiles, ATemporaryFileThatASweepHoldsIsLeftToItAndAnotherMade) {
  using S = core::SaveStep;
  put("score.txt", " 1 \r\n");
  int sweep = -1, made = 0;
  core::set_save_fault([&](S step) {
    if (step == S::make_temp) ++made;
    if (step == S::lock_temp && sweep < 0) {
      for (const std::string& name : entries())
        if (name != "score.txt") sweep = ::open(path(name).c_str(), O_RDONLY | O_CLOEXEC);
      EXPECT_GE(sweep, 0);
      EXPECT_EQ(::flock(sweep, LOCK_EX | LOCK_NB), 0);
    }
    return 0;
  });
  open_file(path("score.txt"), FileMode::write, 1);
  write_text_to_file(1, 30);
  close_file(1);
  core::set_save_fault({});
  EXPECT_TRUE(host_.boxes().empty());
  EXPECT_EQ(made, 2);
  EXPECT_EQ(get("score.txt"), " 30 \r\n");
  EXPECT_EQ(entries().size(), 2u);  // the sweep's to remove
  ::close(sweep);
}

}  // namespace
}  // namespace valkore
