#include "game/sections.h"

#include "platform/platform.h"

namespace valkore {

const char* section_name(Section s) {
  switch (s) {
    case Section::screen_setup:
      return "screen_setup";
    case Section::load_pictures:
      return "load_pictures";
    case Section::hof_load:
      return "hof_load";
    case Section::load_sounds:
      return "load_sounds";
    case Section::boot_screen:
      return "boot_screen";
    case Section::new_game:
      return "new_game";
    case Section::attract_loop:
      return "attract_loop";
    case Section::takeoff_start:
      return "takeoff_start";
    case Section::takeoff_loop:
      return "takeoff_loop";
    case Section::stage_setup:
      return "stage_setup";
    case Section::stage_dispatch:
      return "stage_dispatch";
    case Section::stage1_loop:
      return "stage1_loop";
    case Section::stage2_loop:
      return "stage2_loop";
    case Section::stage3_6_loop:
      return "stage3_6_loop";
    case Section::stage4_loop:
      return "stage4_loop";
    case Section::stage5_loop:
      return "stage5_loop";
    case Section::stage7_loop:
      return "stage7_loop";
    case Section::landing_start:
      return "landing_start";
    case Section::landing_loop:
      return "landing_loop";
    case Section::game_over:
      return "game_over";
    case Section::end_screen_loop:
      return "end_screen_loop";
  }
  return "?";
}

Section run_section(Section s) {
  statement();  // the head of every section and frame is a statement boundary
  switch (s) {
    case Section::screen_setup:
      return screen_setup();
    case Section::load_pictures:
      return load_pictures();
    case Section::hof_load:
      return hof_load();
    case Section::load_sounds:
      return load_sounds();
    case Section::boot_screen:
      return boot_screen();
    case Section::new_game:
      return new_game();
    case Section::attract_loop:
      return attract_loop();
    case Section::takeoff_start:
      return takeoff_start();
    case Section::takeoff_loop:
      return takeoff_loop();
    case Section::stage_setup:
      return stage_setup();
    case Section::stage_dispatch:
      return stage_dispatch();
    case Section::stage1_loop:
      return stage1_loop();
    case Section::stage2_loop:
      return stage2_loop();
    case Section::stage3_6_loop:
      return stage3_6_loop();
    case Section::stage4_loop:
      return stage4_loop();
    case Section::stage5_loop:
      return stage5_loop();
    case Section::stage7_loop:
      return stage7_loop();
    case Section::landing_start:
      return landing_start();
    case Section::landing_loop:
      return landing_loop();
    case Section::game_over:
      return game_over();
    case Section::end_screen_loop:
      return end_screen_loop();
  }
  return Section::stage1_loop;
}

void run_game() {
  try {
    Section s = Section::screen_setup;
    for (;;) s = run_section(s);
  } catch (const GameStop&) {
    // the stop unwinds the game thread to here
  }
}

}  // namespace valkore
