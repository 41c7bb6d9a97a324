// Helpers for the robustness tests: a watchdog against hangs and a driver
// that plays the real game section by section on the headless host with
// seeded random keys. Folders and data files come from tests/support.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/sections.h"
#include "platform/headless/headless_host.h"
#include "tests/support/data_folder.h"
#include "tests/support/files.h"
#include "tests/support/sounds.h"

namespace valkore::testing {

// Ends the test program (SIGALRM) when the test is not done within `seconds`:
// a hang shows as a failed test instead of a stuck run.
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds);
  ~Watchdog();
};

std::vector<int> box_numbers(const HeadlessHost& host, size_t from = 0);
std::vector<int> box_lines(const HeadlessHost& host, size_t from = 0);

// The line of the game's source `file` (from the source tree) that first
// holds `text` after the line that holds `after`: where a statement stands,
// for the line of its box. 0 when there is none.
int source_line(const std::string& file, std::string_view after, std::string_view text);

// Plays the real game from screen_setup, one section at a time, on `host`.
// Keys are drawn from a seeded generator after each presented frame (over
// the autoplayer's choice, when asked); the run ends when the game stops
// (Esc, a "No") or after `max_frames`.
struct PlayStats {
  int frames = 0;
  int games = 0;                                          // game_over sections run
  int max_level = 0;                                      // the highest level a stage was set up for
  std::vector<int> stages_seen = std::vector<int>(9, 0);  // stage_setup counts by stage
  bool stopped = false;                                   // the game stopped the program itself
  size_t boxes_at_boot = 0;  // the error boxes of the loading, before the check screen
};

struct PlayOptions {
  uint64_t seed = 1;
  int max_frames = 10000;
  // The autoplayer chooses the held keys (the random key events then come
  // on top of its choice); else they are random alone.
  bool autoplay = false;
  // Chance per frame of each random key event.
  double press_chance = 0.08;
  bool allow_esc = true;
  bool allow_pause = true;
  // At each stage start, with this chance, the level and stage are drawn
  // at random (1..5, 1..8), as a game may reach them, so that a random
  // player visits every stage.
  double warp_chance = 0.5;
  // Every take-off leaves the player one ship, so that games end soon.
  bool one_life = false;
  // Ends the run once this many games have ended and 100 frames of the
  // attract pages that follow have been shown (0: no such end).
  int games = 0;
  // Called after every section with the section that follows.
  std::function<void(Section next)> after_section;
};

PlayStats play(HeadlessHost& host, const PlayOptions& options);

}  // namespace valkore::testing
