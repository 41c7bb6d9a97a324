// The stage fixture moved to tests/support/stage_fixture.h; this path is
// kept for replay_test.cpp here until it becomes a text replay.
#pragma once

#include "tests/support/stage_fixture.h"
