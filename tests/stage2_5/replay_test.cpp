// Replays of stages 2 and 5 as regressions: a scripted play from the stage
// start, compared by its digest (every game value, every sound event and the
// frame count). To re-record after an intended change, run
//   VALKORE_RECORD=1 ./test_stage2_5 --gtest_filter='*Replay*'
// and paste the printed digests into the table.
#include "tests/stage2_5/boss_harness.h"

namespace valkore::boss_test {
namespace {

struct ReplayCase {
  int stage, level;
  uint64_t golden;
};

TEST_F(BossStage, ReplaysOfStages2And5) {
  const ReplayCase cases[] = {
      {2, 1, 0x0ull},
      {2, 5, 0x0ull},
      {5, 1, 0x0ull},
      {5, 5, 0x0ull},
  };
  for (const ReplayCase& c : cases) {
    SetUp();
    const uint64_t d = replay(c.stage, c.level, 8000);
    if (recording()) {
      std::printf("stage %d level %d: 0x%016llxull (%d frames, score %g)\n", c.stage, c.level,
                  static_cast<unsigned long long>(d), host.frames_presented(), double(g.score));
      continue;
    }
    EXPECT_EQ(d, c.golden) << "stage " << c.stage << " level " << c.level;
  }
}

}  // namespace
}  // namespace valkore::boss_test
