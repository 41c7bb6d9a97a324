// The section graph of the game logic. Each section does its work and
// returns the section to run next; a frame-loop section runs one frame per
// call and returns itself, or another section when a test leaves the frame
// early (so the rest of that frame is skipped by construction).
#pragma once

namespace valkore {

enum class Section {
  screen_setup,
  load_pictures,
  hof_load,
  load_sounds,
  boot_screen,
  new_game,
  attract_loop,
  takeoff_start,
  takeoff_loop,
  stage_setup,
  stage_dispatch,
  stage1_loop,
  stage2_loop,
  stage3_6_loop,
  stage4_loop,
  stage5_loop,
  stage7_loop,
  landing_start,
  landing_loop,
  game_over,
  end_screen_loop,
};

const char* section_name(Section s);

// Runs one section (one frame of a frame loop) and returns the next.
Section run_section(Section s);

// The game thread's whole work: runs the sections from `screen_setup` until
// the stop of the program is requested (GameStop), then returns.
void run_game();

// game/flow
Section screen_setup();
Section load_pictures();
Section hof_load();
Section load_sounds();
Section boot_screen();
Section new_game();
Section attract_loop();
Section takeoff_start();
Section takeoff_loop();
Section game_over();
Section end_screen_loop();

// game/stages
Section stage_setup();
Section stage_dispatch();
Section stage1_loop();
Section stage2_loop();
Section stage3_6_loop();
Section stage4_loop();
Section stage5_loop();
Section stage7_loop();
Section landing_start();
Section landing_loop();

}  // namespace valkore
