// The boss stages' replays of replay_test.cpp here and in tests/stage7/,
// kept over the stage fixture (tests/support/stage_fixture.h) until they
// become text replays; delete this file with them.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "tests/support/stage_fixture.h"

namespace valkore::boss_test {

class BossStage : public testing::BossStageTest {
 protected:
  // A scripted play of the stage from its start with nine ships: Space held
  // throughout, the ship steered to a new place every 400 frames (under the
  // reactors and between them), "s" typed twice. Ends when the loop is left
  // or after max_frames; returns the digest.
  uint64_t replay(int stage, int level, int max_frames) {
    static constexpr double kPlaces[] = {80, 150, 218, 40, 260, 120, 190};
    start_stage(stage, level, 9);
    host.press(kKeySpace);
    for (int n = 1; n <= max_frames; ++n) {
      const double place = kPlaces[(n / 400) % 7];
      host.release(kKeyLeft);
      host.release(kKeyRight);
      if (g.player_x < place) host.press(kKeyRight);
      if (g.player_x > place) host.press(kKeyLeft);
      if (n == 300 || n == 900) host.type("s");
      if (!frame()) break;
    }
    return testing::digest(host);
  }
};

// Re-recording: run the test program with VALKORE_RECORD=1; each replay then
// prints its digest instead of comparing it, for pasting into its table.
inline bool recording() { return std::getenv("VALKORE_RECORD") != nullptr; }

}  // namespace valkore::boss_test
