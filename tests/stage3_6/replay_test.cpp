// Replays of stage 3 with scripted keys, compared with recorded outcomes.
//
// To re-record after an intended change of behaviour: run
//   build/tests/test_stage3_6 --gtest_filter='Stage3Replay.*'
// each failure prints the new outcome as an initializer; check that the
// change is the one intended, then paste it over the old value below.
#include <gtest/gtest.h>

#include "tests/stage3_6/stage_fixture.h"

namespace valkore::test {
namespace {

TEST(Stage3Replay, Levels1And5) {
  const struct {
    int level;
    ReplayResult want;
  } cases[] = {
      {1, {4274, 400, 1, 4, 0, 0x202b00784f1011d8ull}} /* cleared, flown off to stage 4 */,
      {5, {2630, 800, 0, 3, 5, 0x3d3013711a2f2e30ull}} /* the last ship lost */,
  };
  for (const auto& c : cases) {
    const ReplayResult got = replay(c.level, 3, 6000);
    EXPECT_EQ(got, c.want) << "level " << c.level << " now gives " << describe(got);
  }
}

}  // namespace
}  // namespace valkore::test
