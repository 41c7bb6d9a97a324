// The flow tests' fixture: the platform started on a headless host inside a
// program folder whose datavalkore/ is our own (every picture a black dot,
// every sound short and silent, the default score.txt).
#pragma once

#include <gtest/gtest.h>

#include "game/sections.h"
#include "platform/headless/headless_host.h"
#include "platform/host.h"
#include "tests/support/data_folder.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/text.h"

namespace valkore::testing {

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Runs the start-up sections from screen_setup through new_game; returns
  // the section that follows (attract_loop).
  Section start_up();
  // Runs `s` until it hands over to another section or `max_passes` passes
  // have run; returns the section it went to.
  Section run_until_leaves(Section s, int max_passes);

  ProgramFolder folder_{DataPictures::dots};
  HeadlessHost host_;
};

}  // namespace valkore::testing
