// Stages 3 and 6: the big aliens. One and the same stage; only the random
// draws differ between them.
#include "game/sections.h"
#include "game/stages/big_aliens.h"
#include "game/stages/stage_frame.h"

namespace valkore {

Section stage3_6_loop() {
  // Logic. No countdown step: the aliens move and fire from the first frame.
  timer_steps(false);
  big_alien_step();
  big_alien_shots_step();
  player_shot_step();  // the shot rises before it is tested
  big_alien_hits();
  big_alien_ram();
  player_controls();
  music_toggle();
  quit_program();
  // Drawing.
  frame_clear();
  anim_clock_tick();
  starfield_step(StarFall::own_speed);
  big_alien_draw();
  big_alien_shots_draw();
  if (stage_clear_flyoff()) return Section::stage_setup;
  if (ship_draw_or_death()) return Section::game_over;
  player_shot_draw();
  hud_draw(false);
  frame_end();
  return Section::stage3_6_loop;
}

}  // namespace valkore
