// Bad data through the real game: missing and broken pictures and sounds,
// strange hall-of-fame files, a missing data folder, and a hall of fame that
// cannot be written at the end of a game. Each case shows exactly the boxes
// its failure gives, leaves the values that follow from it, and the game runs
// on (a random player, through the stages, to the end of a game and back).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "game/state/assets.h"
#include "game/state/state.h"
#include "platform/core/errors.h"
#include "platform/headless/headless_host.h"
#include "platform/platform.h"
#include "tests/robustness/robustness_support.h"

namespace valkore::testing {
namespace {

namespace fs = std::filesystem;

// The boxes of the loading.
std::vector<int> startup_boxes(const HeadlessHost& host, const PlayStats& stats) {
  std::vector<int> out;
  for (size_t k = 0; k < stats.boxes_at_boot; ++k) out.push_back(host.boxes()[k].number);
  return out;
}

// The boxes other than "Invalid handle", in order.
std::vector<int> boxes_but_258(const HeadlessHost& host) {
  std::vector<int> out;
  for (const auto& b : host.boxes())
    if (b.number != kErrInvalidHandle) out.push_back(b.number);
  return out;
}

// How many picture handles (single fields and frame slots) are -1, and how
// many sound handles are 0.
int failed_pictures() {
  int n = 0;
  for (const FieldRef& f : world_fields()) {
    if (f.name.rfind("img_", 0) != 0) continue;
    if (f.last == 0) {
      n += *f.value == -1;
    } else {
      for (int k = 1; k <= f.last; ++k) n += f.slot(k) == -1;
    }
  }
  return n;
}
int failed_sounds() {
  int n = 0;
  for (const FieldRef& f : world_fields())
    if (f.name.rfind("snd_", 0) == 0) n += *f.value == 0;
  return n;
}

std::vector<double> entries() {
  std::vector<double> out;
  for (int k = 1; k <= 10; ++k) out.push_back(g.hof_score.at(k));
  return out;
}

std::vector<int> repeated(std::vector<int> head, int number, int times) {
  head.insert(head.end(), static_cast<size_t>(times), number);
  return head;
}

class BadData : public ::testing::Test {
 protected:
  Watchdog watchdog_{600};
  ProgramFolder folder_{DataPictures::blocks};
};

TEST_F(BadData, EachPictureMissingInTurn) {
  for (size_t k = 0; k < kPictureFiles.size(); ++k) {
    SCOPED_TRACE(kPictureFiles[k]);
    const fs::path file = folder_.data() / kPictureFiles[k];
    const std::string bytes = read_file(file);
    fs::remove(file);
    HeadlessHost host;
    PlayOptions o;
    o.seed = k + 1;
    o.max_frames = 1500;
    o.allow_esc = false;
    const PlayStats stats = play(host, o);
    write_file(file, bytes);

    EXPECT_EQ(failed_pictures(), 1);
    // The transparent-colour pass raises the box, except for the overlays it leaves out.
    EXPECT_EQ(startup_boxes(host, stats),
              valkore::kPictureFiles[k].keyed ? std::vector<int>{kErrInvalidHandle} : std::vector<int>{});
    EXPECT_EQ(boxes_but_258(host), std::vector<int>{});
    EXPECT_EQ(stats.frames, 1500);  // the game ran on
  }
}

TEST_F(BadData, EachSoundMissingInTurn) {
  for (size_t k = 0; k < kSoundFiles.size(); ++k) {
    SCOPED_TRACE(kSoundFiles[k]);
    const fs::path file = folder_.data() / kSoundFiles[k];
    fs::remove(file);
    HeadlessHost host;
    PlayOptions o;
    o.seed = k + 100;
    o.max_frames = 1500;
    o.allow_esc = false;
    const PlayStats stats = play(host, o);
    write_file(file, wav_bytes());

    EXPECT_EQ(failed_sounds(), 1);
    EXPECT_EQ(host.loaded_sounds().size(), kSoundFiles.size() - 1);
    EXPECT_TRUE(host.boxes().empty());
    for (const auto& e : host.sound_events()) EXPECT_NE(e.handle, 0);  // nothing plays it
    EXPECT_EQ(stats.frames, 1500);
  }
}

TEST_F(BadData, CutPicturesAndBrokenSoundsAtTheStart) {
  const std::string png = read_file(folder_.data() / "ovni.png");
  const std::string gif = read_file(folder_.data() / "riduva.gif");
  const std::string wav = wav_bytes();
  write_file(folder_.data() / "ovni.png", png.substr(0, png.size() / 2));
  write_file(folder_.data() / "riduva.gif", gif.substr(0, gif.size() - 12));
  write_file(folder_.data() / "tir2.wav", "");
  write_file(folder_.data() / "rate.wav", wav.substr(0, 30));
  HeadlessHost host;
  PlayOptions o;
  o.max_frames = 3000;
  o.allow_esc = false;
  const PlayStats stats = play(host, o);

  EXPECT_EQ(g.img_saucer, -1);
  EXPECT_EQ(g.img_player(1), -1);
  EXPECT_EQ(g.snd_shot2, 0);
  EXPECT_EQ(g.snd_missed, 0);
  EXPECT_EQ(startup_boxes(host, stats), std::vector<int>(2, kErrInvalidHandle));
  EXPECT_EQ(boxes_but_258(host), std::vector<int>{});
  EXPECT_EQ(stats.frames, 3000);
}

struct ScoreCase {
  const char* name;
  std::string content;
  std::vector<double> expected;  // empty: any values, and any number of boxes 62
  std::vector<int> boxes;        // at the reading
};

std::vector<ScoreCase> score_cases() {
  const double inf = std::numeric_limits<double>::infinity();
  std::string many;
  for (int k = 10000; k >= 1; --k) many += " " + std::to_string(k) + " \r\n";
  std::string garbage(4096, '\0');
  std::mt19937 rng(7);
  for (char& c : garbage) c = static_cast<char>(rng());
  const std::string tail = "\r\n 2 \r\n 3 \r\n 4 \r\n 5 \r\n 6 \r\n 7 \r\n 8 \r\n 9 \r\n 10 \r\n";
  const std::string ten = " 1 " + tail;
  constexpr size_t kBound = size_t{4} << 20;
  return {
      {"empty", "", std::vector<double>(10, 0), std::vector<int>(10, kErrPastEnd)},
      {"words", "one\r\ntwo\r\nthree four\r\n", std::vector<double>(10, 0), std::vector<int>(6, kErrPastEnd)},
      {"commas", "1,2,3,4,5,6,7,8,9,10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
      {"negative numbers",
       "-1000\r\n-900,-800 -700\r\n-1\r\n-0\r\n-5\r\n-6\r\n-7\r\n-8\r\n",
       {-1000, -900, -800, -700, -1, 0, -5, -6, -7, -8},
       {}},
      {"1e30 and 1e-30",
       "1e30\r\n1e-30\r\n1E+30\r\n" + tail.substr(2),
       {1e30f, 1e-30f, 1e30f, 2, 3, 4, 5, 6, 7, 8},
       {}},
      {"nan", "nan\r\nNaN\r\n" + tail.substr(2), {0, 0, 2, 3, 4, 5, 6, 7, 8, 9}, {}},
      {"10,000 lines", many, {10000, 9999, 9998, 9997, 9996, 9995, 9994, 9993, 9992, 9991}, {}},
      {"binary garbage", garbage, {}, {}},
      {"a megabyte of digits on one line",
       std::string(1 << 20, '9') + tail,
       {inf, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {}},
      {"a megabyte of letters on one line",
       std::string(1 << 20, 'x') + tail,
       {0, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {}},
      {"4093 blanks, then a number",
       std::string(4093, ' ') + "12345" + tail,
       {12345, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {}},
      {"a megabyte of blanks before ten lines",
       std::string(1 << 20, ' ') + ten,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {}},
      {"a 5000-letter word before nine lines",
       std::string(5000, 'w') + tail,
       {0, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {}},
      // Only the first 4 MB are read. A field that they cut is past the end,
      // not the number its first digits make.
      {"a number that the bound cuts", std::string(kBound - 3, ' ') + "12345" + tail,
       std::vector<double>(10, 0), std::vector<int>(10, kErrPastEnd)},
      {"ten lines past the bound", std::string(kBound + 100, ' ') + ten, std::vector<double>(10, 0),
       std::vector<int>(10, kErrPastEnd)},
      {"three lines, then letters past the bound",
       " 1 \r\n 2 \r\n 3 \r\n" + std::string(kBound, 'x') + tail,
       {1, 2, 3, 0, 0, 0, 0, 0, 0, 0},
       std::vector<int>(7, kErrPastEnd)},
  };
}

// Each file is read at the start, its values shown by the pages and the
// head-up display, and a whole game is played and ranked against them; the
// file is then rewritten in the written form and read back the same.
TEST_F(BadData, StrangeHallOfFameFiles) {
  const int read_line =
      source_line("game/flow/hall_of_fame.cpp", "Section hof_load()", "read_number_from_file(");
  ASSERT_GT(read_line, 0);
  for (const ScoreCase& c : score_cases()) {
    SCOPED_TRACE(c.name);
    write_file(folder_.data() / "score.txt", c.content);
    HeadlessHost host;
    std::vector<double> read;
    PlayOptions o;
    o.seed = 5;
    o.max_frames = 40000;
    o.allow_esc = false;
    o.one_life = true;
    o.games = 1;
    o.after_section = [&](Section next) {
      if (next == Section::load_sounds) read = entries();
    };
    const PlayStats stats = play(host, o);

    const std::vector<int> at_start = boxes_but_258(host);
    if (!c.expected.empty()) {
      EXPECT_EQ(read, c.expected);
      EXPECT_EQ(at_start, c.boxes);
    }
    for (int n : at_start) EXPECT_EQ(n, kErrPastEnd);
    for (const auto& b : host.boxes()) {
      if (b.number == kErrPastEnd) {
        EXPECT_EQ(b.line, read_line);
      }
    }
    EXPECT_EQ(stats.games, 1);
    EXPECT_LT(stats.frames, o.max_frames);  // back at the attract pages after the game

    // Written back as ten lines, which read back as the table in memory.
    const std::vector<double> table = entries();
    const std::string written = read_file(folder_.data() / "score.txt");
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 10);
    HeadlessHost again;
    start_headless(again);
    reset_world();
    run_section(Section::hof_load);
    for (int k = 1; k <= 10; ++k) {
      const double t = table[static_cast<size_t>(k - 1)];
      // Seven significant digits are written; an infinite entry has no digits.
      if (std::isinf(t)) {
        EXPECT_EQ(g.hof_score.at(k), 0) << k;
      } else {
        EXPECT_NEAR(g.hof_score.at(k), t, std::fabs(t) * 1e-6) << k;
      }
    }
    EXPECT_TRUE(again.boxes().empty());
  }
}

// No data folder at all: every picture fails (a box at each draw), the hall
// of fame is all zeros after its eleven boxes, there is no sound, and at the
// end of the game the file cannot be written.
TEST_F(BadData, NoDataFolderPlaysAWholeGame) {
  fs::remove_all(folder_.data());
  HeadlessHost host;
  PlayOptions o;
  o.seed = 11;
  o.max_frames = 40000;
  o.allow_esc = false;
  o.one_life = true;
  o.games = 1;
  const PlayStats stats = play(host, o);

  EXPECT_EQ(failed_pictures(), 49);
  EXPECT_EQ(failed_sounds(), 23);
  EXPECT_TRUE(host.sound_events().empty());
  std::vector<int> expected = repeated({kErrFileNotFound}, kErrBadFile, 10);
  expected = repeated(expected, kErrPathNotFound, 1);
  expected = repeated(expected, kErrBadFile, 10);
  EXPECT_EQ(boxes_but_258(host), expected);
  const std::vector<int> at_start = startup_boxes(host, stats);
  EXPECT_EQ(std::count(at_start.begin(), at_start.end(), kErrInvalidHandle), 46);
  EXPECT_GT(host.boxes().size(), static_cast<size_t>(stats.frames));  // a box at every frame's draws
  EXPECT_EQ(stats.games, 1);
  EXPECT_LT(stats.frames, o.max_frames);
  EXPECT_FALSE(fs::exists(folder_.data()));
}

// The file read-only, or its folder gone, when a game ends: the open's box
// and ten write boxes, the file as it was, the new score kept in memory, and
// the next game's attract pages.
TEST_F(BadData, UnwritableHallOfFameAtTheEndOfAGame) {
  struct Case {
    const char* name;
    int open_error;
  };
  for (const Case& c : {Case{"read-only file", kErrPermission}, Case{"folder gone", kErrPathNotFound}}) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder_.data() / "score.txt";
    write_file(file, " 5 \r\n 4 \r\n 3 \r\n 2 \r\n 1 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n");
    const std::string before = read_file(file);
    const fs::path aside = folder_.data().string() + ".aside";
    HeadlessHost host;
    double final_score = -1;
    PlayOptions o;
    o.seed = 21;
    o.max_frames = 40000;
    o.allow_esc = false;
    o.one_life = true;
    o.games = 1;
    o.after_section = [&](Section next) {
      if (next == Section::takeoff_start && c.open_error == kErrPermission)
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      if (next == Section::takeoff_start && c.open_error == kErrPathNotFound && fs::exists(folder_.data()))
        fs::rename(folder_.data(), aside);
      if (next == Section::game_over) final_score = g.score;
    };
    const PlayStats stats = play(host, o);
    if (fs::exists(aside)) fs::rename(aside, folder_.data());
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);

    EXPECT_EQ(boxes_but_258(host), repeated({c.open_error}, kErrBadFile, 10));
    EXPECT_EQ(read_file(file), before);
    ASSERT_GE(final_score, 0);
    // The score ranks in memory above the first entry it exceeds.
    bool found = final_score == 0;
    for (int k = 1; k <= 10; ++k) found = found || g.hof_score.at(k) == final_score;
    EXPECT_TRUE(found) << final_score;
    EXPECT_EQ(stats.games, 1);
    EXPECT_LT(stats.frames, o.max_frames);
  }
}

}  // namespace
}  // namespace valkore::testing
