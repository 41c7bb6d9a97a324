// Replays as regressions, in the manner of demo playback: every
// tests/headless/replays/NAME.replay is played on a fresh copy of the data
// directory (its own `root` line, if any, is overridden) and its printed
// record must equal NAME.out; where NAME.score.txt exists, the hall-of-fame
// file the game leaves must equal it too. The line numbers of error boxes
// are left out of the comparison: they move with every edit of the game's
// sources. The screen lines make a replay see the pixels: one changed pixel
// of one picture fails it at the first recorded frame that shows it.
//
// To record (or re-record after a deliberate change) the expected files:
//   VALKORE_RECORD_REPLAYS=1 build/tests/headless/test_headless --gtest_filter='Recorded*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codec/codec.h"
#include "tests/support/pictures.h"
#include "tools/replay/replay.h"

namespace valkore {
namespace {

namespace fs = std::filesystem;

const fs::path kReplays = fs::path(VALKORE_SOURCE_DIR) / "tests/headless/replays";

std::vector<std::string> replay_names() {
  std::vector<std::string> names;
  if (fs::is_directory(kReplays)) {
    for (const auto& e : fs::directory_iterator(kReplays)) {
      if (e.path().extension() == ".replay") names.push_back(e.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `box F N LINE TEXT` with the line left out.
std::string without_box_lines(const std::string& record) {
  std::istringstream in(record);
  std::string result;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("box ")) {
      std::istringstream w(line);
      std::string box, frame, number, source;
      w >> box >> frame >> number >> source;
      std::string text;
      std::getline(w, text);
      line = "box " + frame + " " + number + " -" + text;
    }
    result += line + "\n";
  }
  return result;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Where two records part: the first line that differs, with the frame it
// belongs to (its own for a screen, a sound, a box or the end, its dump's
// for a value); empty when they are alike.
std::string first_difference(const std::string& got, const std::string& want) {
  const std::vector<std::string> g = lines_of(got), w = lines_of(want);
  std::string frame = "0";
  for (size_t i = 0; i < std::max(g.size(), w.size()); ++i) {
    const std::string& a = i < g.size() ? g[i] : "(nothing)";
    const std::string& b = i < w.size() ? w[i] : "(nothing)";
    const std::string& line = i < w.size() ? b : a;
    for (const char* head : {"frame ", "screen ", "sound ", "box ", "end "}) {
      const size_t n = std::strlen(head);
      if (line.starts_with(head)) frame = line.substr(n, line.find(' ', n) - n);
    }
    if (a != b) {
      const std::string what = a.starts_with("screen ") && b.starts_with("screen ")
                                   ? "the screen of frame " + frame + " differs from the recorded one"
                                   : "the record parts from the recorded one at frame " + frame;
      return what + " (line " + std::to_string(i + 1) + "):\n  recorded: " + b + "\n  now:      " + a;
    }
  }
  return "";
}

replay::Script load_script(const std::string& name) {
  replay::Script script;
  std::ifstream in(kReplays / (name + ".replay"));
  const auto error = replay::parse_script(in, script);
  EXPECT_FALSE(error) << name << " line " << error->line << ": " << error->message;
  return script;
}

// Plays `script` with `root` standing for the program's folder; returns
// the printed record.
std::string play(replay::Script script, const fs::path& root) {
  script.root = root;
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  replay::Options options;
  options.out = out;
  const int status = replay::run_script(script, options);
  std::fclose(out);
  const std::string record(buffer, size);
  std::free(buffer);
  EXPECT_EQ(status, 0);
  return record;
}

// The record against NAME.out: empty when alike.
std::string against_recorded(const std::string& name, const std::string& record) {
  const fs::path want_out = kReplays / (name + ".out");
  if (!fs::exists(want_out)) return "no recorded output: " + want_out.string();
  return first_difference(without_box_lines(record), without_box_lines(read(want_out)));
}

class Replays : public ::testing::TestWithParam<std::string> {};

TEST_P(Replays, PlayBackAsRecorded) {
  const replay::Script script = load_script(GetParam());
  replay::RunRoot root({});
  const std::string record = play(script, root.path());
  const std::string score = read(root.path() / "datavalkore/score.txt");

  const fs::path base = kReplays / GetParam();
  const fs::path want_out = fs::path(base).concat(".out");
  const fs::path want_score = fs::path(base).concat(".score.txt");
  if (std::getenv("VALKORE_RECORD_REPLAYS")) {
    std::ofstream(want_out, std::ios::binary) << record;
    std::ofstream(want_score, std::ios::binary) << score;
    GTEST_SKIP() << "recorded " << want_out;
  }
  const std::string difference = against_recorded(GetParam(), record);
  EXPECT_TRUE(difference.empty()) << GetParam() << ": " << difference;
  if (fs::exists(want_score)) {
    EXPECT_EQ(score, read(want_score));
  }
}

INSTANTIATE_TEST_SUITE_P(Recorded, Replays, ::testing::ValuesIn(replay_names()), [](const auto& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Replays);

// The screen of every frame of a script, by frame.
std::map<long, std::string> every_screen(replay::Script script, const fs::path& root) {
  std::erase_if(script.actions,
                [](const replay::Action& a) { return a.kind == replay::Action::Kind::screen; });
  replay::Action screen;
  screen.kind = replay::Action::Kind::screen;
  screen.first = 0;
  screen.last = script.frames;
  script.actions.push_back(screen);
  std::map<long, std::string> screens;
  for (const std::string& line : lines_of(play(script, root))) {
    long frame = 0;
    char digest[17] = "";
    if (std::sscanf(line.c_str(), "screen %ld %16s", &frame, digest) == 2) screens[frame] = digest;
  }
  return screens;
}

TEST(ReplayScreens, OnePixelOfOnePictureFailsAReplayAtTheFirstFrameThatShowsIt) {
  // One opaque pixel of the third explosion picture in another colour; the
  // file is written as a PNG (its kind is read from its header).
  replay::RunRoot changed({});
  const fs::path file = changed.path() / "datavalkore/explo3.gif";
  std::optional<codec::Picture> picture = codec::decode_picture(file.string());
  ASSERT_TRUE(picture);
  const auto pixel = std::find_if(picture->argb.begin(), picture->argb.end(),
                                  [](uint32_t p) { return (p >> 24) == 0xFF && (p & 0xFFFFFF) != 0; });
  ASSERT_NE(pixel, picture->argb.end());
  *pixel = (*pixel & 0xFFFFFF) == 0x0000FF ? 0xFFFF0000 : 0xFF0000FF;
  testing::write_rgba_png(file.string(), picture->width, picture->height, picture->argb);

  const std::string name = "stage1_level1";
  const replay::Script script = load_script(name);
  const std::string difference = against_recorded(name, play(script, changed.path()));

  // The first recorded frame whose screen differs, from the screens of
  // every frame with the shipped and the changed picture: some time after
  // the stage's first alien hit (frame 121), when the explosion reaches
  // its third picture.
  replay::RunRoot shipped({});
  const std::map<long, std::string> before = every_screen(script, shipped.path());
  const std::map<long, std::string> after = every_screen(script, changed.path());
  long first = -1;
  for (const std::string& line : lines_of(read(kReplays / (name + ".out")))) {
    long frame = 0;
    if (std::sscanf(line.c_str(), "screen %ld", &frame) == 1 && before.at(frame) != after.at(frame)) {
      first = frame;
      break;
    }
  }
  ASSERT_GT(first, 121);
  EXPECT_EQ(difference.rfind("the screen of frame " + std::to_string(first) + " differs", 0), 0u)
      << difference;
}

}  // namespace
}  // namespace valkore
