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
      {2, 1, 0xb96356172a7ba190ull},  // mothership destroyed, aliens left
      {2, 5, 0x7807d077b2709717ull},  // cleared
      {5, 1, 0xc983fd3a519fbacdull},  // still fighting
      {5, 5, 0x7630fb351ab9e206ull},  // game over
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
