// Replays as regressions, in the manner of demo playback: every
// tests/headless/replays/NAME.replay is played on a fresh copy of the data
// directory (its own `root` line, if any, is overridden) and its printed
// record must equal NAME.out; where NAME.score.txt exists, the hall-of-fame
// file the game leaves must equal it too. The line numbers of error boxes
// are left out of the comparison: they move with every edit of the game's
// sources.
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
#include <sstream>
#include <string>
#include <vector>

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
// belongs to (its own for a sound, a box or the end, its dump's for a
// value); empty when they are alike.
std::string first_difference(const std::string& got, const std::string& want) {
  const std::vector<std::string> g = lines_of(got), w = lines_of(want);
  std::string frame = "0";
  for (size_t i = 0; i < std::max(g.size(), w.size()); ++i) {
    const std::string& a = i < g.size() ? g[i] : "(nothing)";
    const std::string& b = i < w.size() ? w[i] : "(nothing)";
    const std::string& line = i < w.size() ? b : a;
    for (const char* head : {"frame ", "sound ", "box ", "end "}) {
      const size_t n = std::strlen(head);
      if (line.starts_with(head)) frame = line.substr(n, line.find(' ', n) - n);
    }
    if (a != b) {
      return "the record parts from the recorded one at line " + std::to_string(i + 1) + ", frame " + frame +
             ":\n  recorded: " + b + "\n  now:      " + a;
    }
  }
  return "";
}

class Replays : public ::testing::TestWithParam<std::string> {};

TEST_P(Replays, PlayBackAsRecorded) {
  const fs::path base = kReplays / GetParam();
  replay::Script script;
  std::ifstream in(fs::path(base).concat(".replay"));
  const auto error = replay::parse_script(in, script);
  ASSERT_FALSE(error) << "line " << error->line << ": " << error->message;

  replay::RunRoot root({});
  script.root = root.path();
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  replay::Options options;
  options.out = out;
  const int status = replay::run_script(script, options);
  std::fclose(out);
  const std::string record(buffer, size);
  std::free(buffer);
  ASSERT_EQ(status, 0);
  const std::string score = read(root.path() / "datavalkore/score.txt");

  const fs::path want_out = fs::path(base).concat(".out");
  const fs::path want_score = fs::path(base).concat(".score.txt");
  if (std::getenv("VALKORE_RECORD_REPLAYS")) {
    std::ofstream(want_out, std::ios::binary) << record;
    std::ofstream(want_score, std::ios::binary) << score;
    GTEST_SKIP() << "recorded " << want_out;
  }
  ASSERT_TRUE(fs::exists(want_out)) << "no recorded output: " << want_out;
  const std::string difference =
      first_difference(without_box_lines(record), without_box_lines(read(want_out)));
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

}  // namespace
}  // namespace valkore
