// Stage 1: the coloured formation sweeps and sinks, dropping shots into
// slots 1 to 7; the bonus saucer may cross once.
#include "game/sections.h"
#include "game/stages/coloured_aliens.h"
#include "game/stages/formation.h"
#include "game/stages/saucer.h"
#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

namespace {

constexpr int kShotSlots = 7;

// Sweep, sinking, edge rule and fire test, slot by slot: a turn made by one
// slot already moves the slots after it.
void formation_pass() {
  for (g.i = 1; g.i <= g.enemy_count; g.i += 1) {
    if (g.enemy_state(g.i) != 1) continue;
    formation_sweep_sink(g.i);
    formation_edge_rule(g.i);
    // One in 800 a frame at every level, into a random slot only when it is free.
    g.fire_roll = game_floor(random_number() * 800 - 100 * g.level);
    g.fire_slot = game_floor(random_number() * kShotSlots) + 1;
    if (g.eshot_active(g.fire_slot) == 0 && g.fire_roll == 2) {
      g.eshot_x(g.fire_slot) = g.enemy_x(g.i) + 4;
      g.eshot_y(g.fire_slot) = g.enemy_y(g.i) + 9;
      g.eshot_active(g.fire_slot) = 1;
    }
  }
}

}  // namespace

Section stage1_loop() {
  timer_steps(false);
  formation_pass();
  enemy_shots_fall(g.i, kShotSlots, 0.5 + g.level / 10);
  player_shot_step();
  coloured_alien_hits();
  saucer_step(SaucerHit::with_sound);
  player_controls();
  music_toggle();
  quit_program();

  frame_clear();
  anim_clock_tick();
  starfield_step(StarFall::own_speed);
  coloured_aliens_draw(AlienEnd::clears_stage);
  enemy_shots_draw(g.i, kShotSlots);
  saucer_draw();
  if (stage_clear_flyoff()) return Section::stage_setup;
  if (ship_draw_or_death()) return Section::game_over;
  player_shot_draw();
  hud_draw(true);
  frame_end();
  return Section::stage1_loop;
}

}  // namespace valkore
