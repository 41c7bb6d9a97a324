// The way to a stage start: the game taken, through its own sections, to
// the head of a stage's loop on the headless host.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "game/sections.h"
#include "platform/headless/headless_host.h"

namespace valkore {

// The stage start of `stage` at `level`, and the random generator's state
// there (none: as the way there leaves it).
struct StageStart {
  int level = 1, stage = 1;
  std::optional<int64_t> seed;
};

enum class StageWay {
  // A new game from the program's start: the start-up (screen, pictures,
  // hall of fame, sounds) without the check screen, the new-game reset, one
  // attract frame with Space held (the music stops, the beep sounds), then
  // `level` and `stage` set and the whole take-off played; no key is held
  // or waiting at the stage start.
  new_game,
  // The game as it stands (its pictures and sounds loaded by the caller):
  // only `level` and `stage` set, nothing played.
  direct,
};

// Takes the game to the stage start of `start` the given way, sets the
// generator's state when `start` names one, calls `at_start` (the stage
// start itself: nothing of the stage has run yet), then runs the stage's
// setup and dispatch, and returns the stage's loop section.
Section start_stage(HeadlessHost& host, const StageStart& start, StageWay way,
                    const std::function<void()>& at_start = {});

}  // namespace valkore
