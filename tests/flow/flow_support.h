// Helpers for the flow tests: a temporary program folder with a small
// datavalkore/ of our own making (pictures, sounds, score.txt), glyph checks
// on a screen image, and a fixture that starts the platform on a headless
// host inside that folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game/sections.h"
#include "platform/headless/headless_host.h"
#include "platform/host.h"

namespace valkore::test {

// The 49 picture files and 23 sound files, in loading order.
extern const std::vector<std::string> kPictureFiles;
extern const std::vector<std::string> kSoundFiles;

// A picture of palette indices (drawn from the VGA palette, so the loader
// matches every colour exactly).
struct Pic {
  int width = 1;
  int height = 1;
  std::vector<uint8_t> pixels;  // row-major; empty: every pixel `fill`
  uint8_t fill = 0;
};
// Writes `pic` as an RGB PNG.
void write_png(const std::filesystem::path& path, const Pic& pic);
// A short silent WAV.
void write_wav(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

// The default table as the game writes it.
std::string default_score_file();

// True when every glyph pixel of `text`, printed from (row, column), has
// colour `color` in `img` (at least one glyph pixel in all).
bool text_at(const Image& img, int row, int column, std::string_view text, int color = 15);

// A program folder in /tmp made the working directory for the test's life;
// the old one comes back at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path data() const { return path_ / "datavalkore"; }

 private:
  std::filesystem::path path_;
  std::filesystem::path old_;
};

// datavalkore/ with every picture (1 by 1, black, so invisible once keyed),
// every sound and the default score.txt.
void make_data_folder(const TempFolder& folder);

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Runs the start-up sections from screen_setup through new_game; returns
  // the section that follows (attract_loop).
  Section start_up();
  // Runs `s` until it hands over to another section or `max_passes` passes
  // have run; returns the section it went to.
  Section run_until_leaves(Section s, int max_passes);

  TempFolder folder_;
  HeadlessHost host_;
};

}  // namespace valkore::test
