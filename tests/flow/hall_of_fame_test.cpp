// The hall of fame: reading the file, ranking a score, writing the file, and
// the page with its marker.
#include "game/flow/hall_of_fame.h"

#include <sys/stat.h>

#include "game/state/state.h"
#include "platform/core/errors.h"
#include "platform/platform.h"
#include "tests/flow/flow_support.h"

namespace valkore::testing {
namespace {

namespace fs = std::filesystem;

using Entries = std::vector<double>;

// Copies the 1-based places 1 to 10 into a 0-based vector, with place k landing at index k-1.
Entries entries() {
  Entries out;
  for (int k = 1; k <= 10; ++k) out.push_back(g.hof_score.at(k));
  return out;
}
// e needs at least ten values; e[k-1] goes to place k.
void set_entries(const Entries& e) {
  for (int k = 1; k <= 10; ++k) g.hof_score.at(k) = e[static_cast<size_t>(k - 1)];
}
std::vector<int> box_numbers(const HeadlessHost& host) {
  std::vector<int> out;
  for (const auto& b : host.boxes()) out.push_back(b.number);
  return out;
}

// The same table that the written-form load case reads and that default_score_file() holds, as the
// save test checks.
const Entries kDefaults = {1000, 900, 800, 700, 600, 500, 400, 300, 200, 100};

struct LoadCase {
  const char* name;
  const char* content;  // nullptr: no file at all
  Entries expected;
  std::vector<int> boxes;
};

TEST_F(FlowTest, HofLoadReadsWhatTheFileHolds) {
  // A missing file raises a not-found box, then one box per entry, and leaves zeros. A short file
  // gives one box per missing entry: three lines leave 7 boxes and 7 zeros. An empty line or a
  // word reads as 0 with no box. Commas and blanks both separate numbers, even several on one
  // line, and reading stops after ten, so the trailing 99 is ignored. Signs are honoured, and the
  // file's order is kept unsorted.
  const LoadCase cases[] = {
      {"written form",
       " 1000 \r\n 900 \r\n 800 \r\n 700 \r\n 600 \r\n 500 \r\n 400 \r\n 300 \r\n"
       " 200 \r\n 100 \r\n",
       kDefaults,
       {}},
      {"missing", nullptr, Entries(10, 0), {kErrFileNotFound, 52, 52, 52, 52, 52, 52, 52, 52, 52, 52}},
      {"short",
       " 7000 \r\n 6000 \r\n 5000 \r\n",
       {7000, 6000, 5000, 0, 0, 0, 0, 0, 0, 0},
       {62, 62, 62, 62, 62, 62, 62}},
      {"empty line",
       " 10 \r\n\r\n 8 \r\n 7 \r\n 6 \r\n 5 \r\n 4 \r\n 3 \r\n 2 \r\n 1 \r\n",
       {10, 0, 8, 7, 6, 5, 4, 3, 2, 1},
       {}},
      {"commas and blanks",
       "5000,4000 3000\r\n  2000, 1000\r\n500 400,300 200,100\r\n99\r\n",
       {5000, 4000, 3000, 2000, 1000, 500, 400, 300, 200, 100},
       {}},
      {"a word",
       "1\r\nhello\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n",
       {1, 0, 3, 4, 5, 6, 7, 8, 9, 10},
       {}},
      {"unordered, signed",
       "100\r\n5000\r\n-3\r\n+12\r\n0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n",
       {100, 5000, -3, 12, 0, 1, 2, 3, 4, 5},
       {}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh host gives each case its own box list.
    start_headless(host_ = HeadlessHost());
    reset_world();
    if (c.content)
      write_file(folder_.data() / "score.txt", c.content);
    else
      fs::remove(folder_.data() / "score.txt");
    EXPECT_EQ(run_section(Section::hof_load), Section::load_sounds);
    EXPECT_EQ(entries(), c.expected);
    EXPECT_EQ(box_numbers(host_), c.boxes);
  }
}

struct InsertCase {
  const char* name;
  Entries before;
  std::vector<double> scores;  // inserted one after the other
  Entries after;
  double last_rank;
};

TEST_F(FlowTest, HofInsertRanksAboveTheFirstEntryExceeded) {
  // The rank is the first place whose entry the score strictly exceeds. With two 500s, the first
  // exceeds the 400 at place 7 and pushes 100 out; the second now finds 400 at place 8 and pushes
  // out 200. A score that exceeds nothing gets rank 11 and the table is unchanged.
  const InsertCase cases[] = {
      {"equal to entry 10 stays out", kDefaults, {100}, kDefaults, 11},
      {"one above entry 10 replaces it",
       kDefaults,
       {101},
       {1000, 900, 800, 700, 600, 500, 400, 300, 200, 101},
       10},
      {"above entry 1 takes place 1",
       kDefaults,
       {1001},
       {1001, 1000, 900, 800, 700, 600, 500, 400, 300, 200},
       1},
      {"equal scores: the second goes below",
       kDefaults,
       {500, 500},
       {1000, 900, 800, 700, 600, 500, 500, 500, 400, 300},
       8},
      {"unordered table: the first entry exceeded decides",
       {100, 5000, 4000, 3000, 2000, 1000, 900, 800, 700, 600},
       {200},
       {200, 100, 5000, 4000, 3000, 2000, 1000, 900, 800, 700},
       1},
      {"zero never enters a table of zeros", Entries(10, 0), {0}, Entries(10, 0), 11},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset_world();
    set_entries(c.before);
    for (double s : c.scores) {
      g.score = s;
      hof_insert();
    }
    EXPECT_EQ(entries(), c.after);
    EXPECT_EQ(g.hof_rank, c.last_rank);
  }
}

TEST_F(FlowTest, HofSaveWritesTenLinesInTheWrittenForm) {
  set_entries(kDefaults);
  hof_save();
  // The written-form file is exactly kDefaults saved.
  EXPECT_EQ(read_file(folder_.data() / "score.txt"), default_score_file());
  EXPECT_TRUE(host_.boxes().empty());

  set_entries({12345678, 1000000, 9999999, 0, -5, 1, 2, 3, 4, 5});
  hof_save();
  // Each entry is followed by " \r\n"; positive values start with a blank and negative ones with a
  // minus sign. 12345678 is written as 1.234568E+07, while 9999999 is written in full.
  EXPECT_EQ(read_file(folder_.data() / "score.txt"),
            " 1.234568E+07 \r\n 1000000 \r\n 9999999 \r\n 0 \r\n-5 \r\n"
            " 1 \r\n 2 \r\n 3 \r\n 4 \r\n 5 \r\n");
  // Only the table is left in the folder.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_.data())) ++files;
  // Every picture and sound file plus score.txt, so the save leaves no extra file behind.
  EXPECT_EQ(files, static_cast<int>(kPictureFiles.size() + kSoundFiles.size()) + 1);
}

TEST_F(FlowTest, HandEditedFileComesBackInTheWrittenForm) {
  // The file reads as ten values: five from the first two lines, 0 from the empty line and four
  // from the last line.
  write_file(folder_.data() / "score.txt", "5000,4000 3000\r\n2000, 1000\r\n\r\n500 400,300 200\r\n");
  run_section(Section::hof_load);
  g.score = 0;
  // A score of 0 exceeds none of the ten entries, so the table, including its unsorted 0 at place
  // 6, goes to the save unchanged.
  hof_insert();
  hof_save();
  EXPECT_EQ(read_file(folder_.data() / "score.txt"),
            " 5000 \r\n 4000 \r\n 3000 \r\n 2000 \r\n 1000 \r\n 0 \r\n 500 \r\n 400 \r\n"
            " 300 \r\n 200 \r\n");
  run_section(Section::hof_load);
  EXPECT_EQ(entries(), Entries({5000, 4000, 3000, 2000, 1000, 0, 500, 400, 300, 200}));
}

// The save does not create the missing folder; it reports the failure through boxes.
TEST_F(FlowTest, HofSaveIntoAMissingFolderRaisesPathNotFound) {
  fs::remove_all(folder_.data());
  set_entries(kDefaults);
  hof_save();
  std::vector<int> expected(10, kErrBadFile);
  expected.insert(expected.begin(), kErrPathNotFound);
  EXPECT_EQ(box_numbers(host_), expected);
  EXPECT_FALSE(fs::exists(folder_.data()));
  EXPECT_EQ(entries(), kDefaults);  // the table in memory is kept
}

TEST_F(FlowTest, HofSaveOverAReadOnlyFileRaisesPermissionDenied) {
  const std::string old = " 1 \r\n 2 \r\n";
  // The read-only file must keep its old bytes, so a failed save is not allowed to truncate it.
  write_file(folder_.data() / "score.txt", old);
  fs::permissions(folder_.data() / "score.txt",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  set_entries(kDefaults);
  hof_save();
  std::vector<int> expected(10, kErrBadFile);
  expected.insert(expected.begin(), kErrPermission);
  EXPECT_EQ(box_numbers(host_), expected);
  EXPECT_EQ(read_file(folder_.data() / "score.txt"), old);
}

TEST_F(FlowTest, HofPageRightAlignsTheEntries) {
  // This picture must be written before start_up to be loaded; it is later found as a 6x5 block of
  // colour 9 at x 40 to 45 and y 80 to 84.
  write_solid_png((folder_.data() / "quorvel studio.png").string(), 6, 5, 9);
  start_up();
  set_entries({1000, 1234567, 900, 12345678, 50, 0, 7, 6, 5, 4});
  g.hof_rank = 2;
  // false draws no marker, whatever hof_rank holds.
  hof_page_draw(StarFall::own_speed, false);
  const Image& img = screen_image();
  EXPECT_TRUE(text_at(img, 2, 15, "HALL OF FAME"));
  // The last digit of every entry stands in column 32.
  EXPECT_TRUE(text_at(img, 5, 29, "1000"));
  EXPECT_TRUE(text_at(img, 6, 26, "1234567"));
  EXPECT_TRUE(text_at(img, 7, 30, "900"));
  // 1.234568E+07 has 12 characters, so it starts at column 21 and ends at 21 + 11 = 32.
  EXPECT_TRUE(text_at(img, 8, 21, "1.234568E+07"));
  EXPECT_TRUE(text_at(img, 10, 32, "0"));
  EXPECT_TRUE(text_at(img, 14, 32, "4"));
  // No marker on the attract page, whatever hof_rank holds.
  for (int row = 5; row <= 14; ++row) EXPECT_FALSE(text_at(img, row, 35, "<")) << row;
  for (int y = 80; y < 85; ++y)
    for (int x = 40; x < 46; ++x) EXPECT_EQ(img.at(x, y), 9) << x << "," << y;

  for (double rank : {1.0, 10.0, 11.0}) {
    g.hof_rank = rank;
    hof_page_draw(StarFall::end_screen, true);
    for (int row = 5; row <= 14; ++row)
      EXPECT_EQ(text_at(screen_image(), row, 35, "<"), row == rank + 4) << rank << " " << row;
  }
}

}  // namespace
}  // namespace valkore::testing
