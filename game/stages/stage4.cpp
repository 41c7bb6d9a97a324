// Stage 4: the armoured formation sweeps and sinks like stage 1's, dropping
// shots into slots 1 to 5; stripped aliens fall out; the bonus saucer may
// cross once and dies silently.
#include "game/sections.h"
#include "game/stages/armoured_aliens.h"
#include "game/stages/formation.h"
#include "game/stages/saucer.h"
#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

namespace {

constexpr int kShotSlots = 5;

// Stage 4 is cleared once every alien is gone, exploded or fallen out.
void clear_test() {
  if (g.enemies_left == 0) g.stage_clear = 1;
}

// Sweep and sinking, edge rule, the fall of stripped aliens and the fire
// test, slot by slot: a turn made by one slot already moves the slots after it.
void formation_pass() {
  for (g.i = 1; g.i <= g.enemy_count; g.i += 1) {
    const double i = g.i;
    if (g.enemy_state(i) == 1) formation_sweep_sink(i);
    // Only alive aliens turn the formation; nothing is moved back.
    if (g.enemy_state(i) == 1) formation_edge_rule(i);
    if (g.enemy_state(i) == 2) {
      if (armoured_alien_fall(i)) clear_test();
    }
    if (g.enemy_state(i) == 1) armoured_alien_fire(i);
  }
}

}  // namespace

Section stage4_loop() {
  // Logic. Nothing here reads the countdown: the aliens move and fire at once.
  timer_steps(false);
  formation_pass();
  enemy_shots_fall(g.j, kShotSlots, 0.6 + g.level / 20);
  player_shot_step();  // the shot rises before it is tested
  armoured_alien_hits();
  saucer_step(SaucerHit::silent);
  player_controls();
  music_toggle();
  quit_program();
  // Drawing.
  frame_clear();
  anim_clock_tick();
  starfield_step(StarFall::own_speed);
  armoured_alien_draw(clear_test);
  enemy_shots_draw(g.j, kShotSlots);
  saucer_draw();
  if (stage_clear_flyoff()) return Section::stage_setup;
  if (ship_draw_or_death()) return Section::game_over;
  player_shot_draw();
  hud_draw(false);
  frame_end();
  return Section::stage4_loop;
}

}  // namespace valkore
