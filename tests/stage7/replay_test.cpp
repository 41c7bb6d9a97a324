// Replays of stage 7 as regressions: a scripted play from the stage
// start, compared by its digest (every game value, every sound event and the
// frame count). To re-record after an intended change, run
//   VALKORE_RECORD=1 ./test_stage7 --gtest_filter='*Replay*'
// and paste the printed digests into the table.
#include "tests/stage2_5/boss_harness.h"

namespace valkore::boss_test {
namespace {

struct ReplayCase {
  int stage, level;
  uint64_t golden;
};

TEST_F(BossStage, ReplaysOfStage7) {
  const ReplayCase cases[] = {
      {7, 1, 0xf93d116e65175ac7ull},  // game over
      {7, 5, 0x5095db02f45c4321ull},  // boss destroyed, stage cleared
  };
  for (const ReplayCase& c : cases) {
    SetUp();
    const uint64_t d = replay(c.stage, c.level, 8000);
    if (recording()) {
      std::printf("stage %d level %d: 0x%016llxull (%d frames, %s, score %g, lives %g)\n", c.stage, c.level,
                  static_cast<unsigned long long>(d), host.frames_presented(), section_name(section),
                  double(g.score), double(g.lives));
      continue;
    }
    EXPECT_EQ(d, c.golden) << "stage " << c.stage << " level " << c.level;
  }
}

}  // namespace
}  // namespace valkore::boss_test
