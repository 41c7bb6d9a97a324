/*
 * Sets up each flow test by learning glyphs, starting the platform on the fixture's headless host
 * and resetting the world, and drives sections by feeding each returned section back into
 * run_section.
 */
#include "tests/flow/flow_support.h"

#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore::testing {

void FlowTest::SetUp() {
  learn_glyphs();
  start_headless(host_);
  reset_world();
}

Section FlowTest::start_up() {
  Section s = Section::screen_setup;
  while (s != Section::attract_loop) s = run_section(s);
  return s;
}

Section FlowTest::run_until_leaves(Section s, int max_passes) {
  for (int pass = 0; pass < max_passes; ++pass) {
    const Section next = run_section(s);
    // Returns on the first pass whose result differs from s; after max_passes passes without a
    // change it returns s itself.
    if (next != s) return next;
  }
  return s;
}

}  // namespace valkore::testing
