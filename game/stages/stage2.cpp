// Stage 2: the mothership over a formation of coloured aliens that sweeps
// without sinking. During the intro (stage_countdown above 0) the mothership
// zooms in under the taunt and nothing fires. The stage is cleared once every
// alien is gone and the three reactors are destroyed, in either order.
#include "game/sections.h"
#include "game/stages/coloured_aliens.h"
#include "game/stages/formation.h"
#include "game/stages/mothership.h"
#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

namespace {

constexpr int kShotSlots = 10;

// Sweep, edge rule and fire, slot by slot: a turn made by one slot already
// moves the slots after it in the same pass.
void formation_pass() {
  for (g.i = 1; g.i <= g.enemy_count; g.i += 1) {
    const double i = g.i;
    if (g.enemy_state(i) != 1) continue;
    g.enemy_x(i) += g.formation_dir * g.level / 10;
    formation_edge_rule(i);
    // Both rolls are drawn in the intro too; only the shot waits for its end.
    g.fire_roll = game_floor(random_number() * 1000 - 100 * g.level);
    g.fire_slot = game_floor(random_number() * kShotSlots) + 1;
    if (g.stage_countdown == 0 && g.eshot_active(g.fire_slot) == 0 && g.fire_roll == 2) {
      g.eshot_x(g.fire_slot) = g.enemy_x(i) + 4;
      g.eshot_y(g.fire_slot) = g.enemy_y(i) + 9;
      g.eshot_active(g.fire_slot) = 1;
    }
  }
}

}  // namespace

Section stage2_loop() {
  // logic
  timer_steps(true);
  formation_pass();
  enemy_shots_fall(g.j, kShotSlots, 0.5 + g.level / 10);
  burst_launch(stage2_burst());
  bullet_flight(kStage2BurstSize);
  burst_end_count(kStage2BurstSize);
  player_shot_step();
  coloured_alien_hits();
  reactor_hits();
  boss_bullet_hit_test(kStage2BurstSize);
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
  coloured_aliens_draw(AlienEnd::counts_only);
  enemy_shots_draw(g.j, kShotSlots);
  bullets_draw(kStage2BurstSize, g.img_green_bullet);
  if (stage_clear_flyoff()) return Section::stage_setup;
  if (ship_draw_or_death()) return Section::game_over;
  player_shot_draw();
  hud_draw(true);
  if (g.stage_countdown > 0) {
    taunt_line(12, 5, kTauntSurvive);
    taunt_line(13, 8, kTauntTime);
  }
  frame_end();
  return Section::stage2_loop;
}

}  // namespace valkore
