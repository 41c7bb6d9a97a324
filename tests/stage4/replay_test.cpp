// Replays of stage 4 with scripted keys, compared with recorded outcomes.
//
// To re-record after an intended change of behaviour: run
//   build/tests/test_stage4 --gtest_filter='Stage4Replay.*'
// each failure prints the new outcome as an initializer; check that the
// change is the one intended, then paste it over the old value below.
#include <gtest/gtest.h>

#include "tests/stage3_6/stage_fixture.h"

namespace valkore::test {
namespace {

TEST(Stage4Replay, Levels1And5) {
  const struct {
    int level;
    ReplayResult want;
  } cases[] = {
      {1, {1892, 70, 0, 4, 24, 0x1e30d663189efeffull}},   /* the last ship lost */
      {5, {3169, 1690, 0, 4, 31, 0x4b4758c3c8dfe209ull}}, /* the last ship lost */
  };
  for (const auto& c : cases) {
    const ReplayResult got = replay(c.level, 4, 8000);
    EXPECT_EQ(got, c.want) << "level " << c.level << " now gives " << describe(got);
  }
}

}  // namespace
}  // namespace valkore::test
