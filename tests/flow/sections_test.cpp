// The section list: a value that names no section is a loud failure, never
// a quiet fall into some section.
#include "game/sections.h"

#include <gtest/gtest.h>

namespace valkore::testing {
namespace {

TEST(SectionsDeathTest, ANonSectionEndsTheProgramWithItsNumber) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto bad = static_cast<Section>(999);
  EXPECT_DEATH(run_section(bad), "valkore: no section 999");
  EXPECT_DEATH(section_name(bad), "valkore: no section 999");
}

}  // namespace
}  // namespace valkore::testing
