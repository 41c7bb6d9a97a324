// The soak: the real game on the headless host for many frames with seeded
// random keys (presses and releases of the arrows and Space, typed keys,
// Pause, now and then Esc, which ends the program and starts it again),
// across games, levels and restarts: every other run the autoplayer holds
// the keys and the random events come on top, so that play goes deep. Nothing may crash, hang or report
// under the sanitizers, and resident memory stays flat after the first game.
//
// VALKORE_SOAK_FRAMES sets the number of frames (default 200,000, a few
// seconds, a little more under the sanitizers); docs/performance.md gives the
// command for a million.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "game/state/state.h"
#include "platform/headless/headless_host.h"
#include "tests/robustness/robustness_support.h"
#include "tests/support/sanitizers.h"

namespace valkore::testing {
namespace {

long soak_frames() {
  if (const char* env = std::getenv("VALKORE_SOAK_FRAMES")) return std::strtol(env, nullptr, 10);
  return 200000;
}

// Resident memory of this process, in bytes.
long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

TEST(Soak, RandomPlayAcrossGamesLevelsAndRestarts) {
  const long frames = soak_frames();
  // Generous: a frame takes well under a millisecond even with the sanitizers.
  Watchdog watchdog(static_cast<unsigned>(120 + frames / 200));
  ProgramFolder folder(DataPictures::blocks);

  long total = 0;
  int runs = 0, games = 0, restarts = 0, max_level = 0;
  std::vector<int> stages(9, 0);
  long rss_after_first_game = 0, rss_peak_later = 0;
  while (total < frames) {
    HeadlessHost host;
    PlayOptions o;
    o.seed = 1000 + static_cast<uint64_t>(runs);
    o.max_frames = static_cast<int>(std::min<long>(250000, frames - total));
    // Every other run the autoplayer leads, so that play gets through the
    // levels; random keys alone rarely clear a stage.
    o.autoplay = runs % 2 == 1;
    if (o.autoplay) {
      o.press_chance = 0.002;
      o.warp_chance = 0.1;
    }
    o.after_section = [&](Section next) {
      if (next != Section::end_screen_loop || host.frames_presented() == 0) return;
      // A game has just ended (its end screen begins).
      const long rss = resident_bytes();
      if (rss_after_first_game == 0) {
        rss_after_first_game = rss;
      } else {
        rss_peak_later = std::max(rss_peak_later, rss);
      }
    };
    const PlayStats stats = play(host, o);
    total += stats.frames;
    games += stats.games;
    restarts += stats.stopped;
    max_level = std::max(max_level, stats.max_level);
    for (int s = 1; s <= 8; ++s) stages[static_cast<size_t>(s)] += stats.stages_seen[static_cast<size_t>(s)];
    ++runs;
    // Only the boxes of nothing: every file is there.
    ASSERT_TRUE(host.boxes().empty()) << host.boxes().front().number;
    ASSERT_GT(stats.frames, 0);
  }
  rss_peak_later = std::max(rss_peak_later, resident_bytes());

  std::printf("soak: %ld frames, %d runs (%d ended by Esc), %d games, up to level %d, stage starts", total,
              runs, restarts, games, max_level);
  for (int s = 1; s <= 8; ++s) std::printf(" %d", stages[static_cast<size_t>(s)]);
  std::printf("; resident %.1f MB after the first game, at most %.1f MB later\n", rss_after_first_game / 1e6,
              rss_peak_later / 1e6);

  EXPECT_GE(total, frames);
  if (frames >= 100000) {
    EXPECT_GE(games, 5);
    EXPECT_GE(restarts, 1);
    EXPECT_EQ(max_level, 5);
    for (int s = 1; s <= 8; ++s) EXPECT_GT(stages[static_cast<size_t>(s)], 0) << "stage " << s;
  }
  // The sanitizers keep freed memory aside for a while: resident memory is
  // only meaningful without them.
  if (!kSanitized && rss_after_first_game > 0) {
    EXPECT_LT(rss_peak_later - rss_after_first_game, 4'000'000);
  }
}

}  // namespace
}  // namespace valkore::testing
