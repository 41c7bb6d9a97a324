// Stage 5: the mothership over a formation of armoured aliens that sweeps
// without sinking and fires from the first frame. The stage is cleared once
// every alien is gone and the three reactors are destroyed, in either order.
#include "game/sections.h"
#include "game/stages/armoured_aliens.h"
#include "game/stages/formation.h"
#include "game/stages/mothership.h"
#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

namespace {

constexpr int kShotSlots = 5;

// Sweep, edge rule, fall of the stripped and fire, slot by slot: a turn made
// by one slot already moves the slots after it in the same pass.
void formation_pass() {
  for (g.i = 1; g.i <= g.enemy_count; g.i += 1) {
    const double i = g.i;
    if (g.enemy_state(i) == 1) {
      g.enemy_x(i) += g.formation_dir * g.level / 10;
      formation_edge_rule(i);
    }
    if (g.enemy_state(i) == 2) armoured_alien_fall(i);
    if (g.enemy_state(i) == 1) armoured_alien_fire(i);  // the intro too
  }
}

}  // namespace

Section stage5_loop() {
  // logic
  timer_steps(true);
  formation_pass();
  enemy_shots_fall(g.j, kShotSlots, 0.8);  // a fixed 0.8 a frame at every level
  burst_launch(stage5_burst());
  bullet_flight(kStage5BurstSize);
  burst_end_count(kStage5BurstSize);
  player_shot_step();
  armoured_alien_hits();
  reactor_hits();
  boss_bullet_hit_test(kStage5BurstSize);
  player_controls();
  music_toggle();
  quit_program();

  // drawing
  frame_clear(reactor_flash());
  anim_clock_tick();
  starfield_step(StarFall::own_speed);
  mothership_draw();
  reactor_overlays();
  mothership_stage_clear_test();
  reactor_explosions();
  wreck_step();
  armoured_alien_draw();  // an alien's end only counts enemies_left down here
  enemy_shots_draw(g.j, kShotSlots);
  bullets_draw(kStage5BurstSize, g.img_green_bullet);
  if (stage_clear_flyoff()) return Section::stage_setup;
  if (ship_draw_or_death()) return Section::game_over;
  player_shot_draw();
  hud_draw(false);
  if (g.stage_countdown > 0) taunt_line(13, 5, kTauntBase);
  frame_end();
  return Section::stage5_loop;
}

}  // namespace valkore
