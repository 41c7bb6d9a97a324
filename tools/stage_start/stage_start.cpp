/*
 * Steps the game's own sections on the headless host, from boot or as it stands, to a stage's
 * loop, seeding the generator and calling back just before the stage setup runs.
 */
#include "tools/stage_start/stage_start.h"

#include "game/state/state.h"
#include "platform/core/inspect.h"
#include "platform/platform.h"

namespace valkore {

Section start_stage(HeadlessHost& host, const StageStart& start, StageWay way,
                    const std::function<void()>& at_start) {
  Section s = Section::stage_setup;
  if (way == StageWay::new_game) {
    s = Section::screen_setup;
    while (s != Section::boot_screen) s = run_section(s);
    s = run_section(Section::new_game);
    host.press(kKeySpace);
    s = run_section(s);  // the attract frame that starts the game
    host.release(kKeySpace);
    // Drains waiting keys so none is left at the stage start.
    while (!host.read_key().empty()) {
    }
  }
  g.level = start.level;
  g.stage = start.stage;
  while (s != Section::stage_setup) s = run_section(s);
  if (start.seed) core::set_random_seed(*start.seed);
  if (at_start) at_start();
  // Runs stage setup, then dispatch.
  return run_section(run_section(s));
}

}  // namespace valkore
