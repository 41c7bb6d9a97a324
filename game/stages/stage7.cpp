// Stage 7: the final boss bounces over the playfield behind its barrier of
// four layers and fires bursts of ten. The barrier goes layer by layer, the
// lowest first; then three hits in the core destroy the boss and clear the
// stage at once. Each core hit turns the screen red for 100 frames.
#include "game/sections.h"
#include "game/stages/mothership.h"
#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

namespace {

// Boss picture bounds during the zoom-in (before the margin is added).
constexpr double kZoomX1 = 42, kZoomY1 = 1, kZoomX2 = 278, kZoomY2 = 107;

// The boss bounces once it passes these bounds (the bottom one grows with
// the level); a changed speed is taken up only at the next bounce.
void boss_movement() {
  g.fboss_x += g.fboss_dx;
  g.i = game_floor(random_number() * 1000);
  if (g.i == 500) g.fboss_speed = g.level / 5 + 1;
  if (g.i == 501) g.fboss_speed = g.level / 5 + 0.5;
  if (g.fboss_x > 184) g.fboss_dx = -g.fboss_speed;
  if (g.fboss_x < -100) g.fboss_dx = g.fboss_speed;
  g.fboss_y += g.fboss_dy;
  if (g.fboss_y > 5 * g.level + 65) g.fboss_dy = -g.fboss_speed;
  if (g.fboss_y < -25) g.fboss_dy = g.fboss_speed;
}

bool shot_in(double x1, double x2, double y1, double y2) {
  return g.shot_x > x1 && g.shot_x < x2 && g.shot_y > y1 && g.shot_y < y2;
}

// Barrier layer n (1 the top, 4 the lowest) spans y Y+80+5n to Y+85+5n.
bool shot_in_layer(int n) {
  const double x = g.fboss_x, y = g.fboss_y;
  return shot_in(x + 98, x + 143, y + 80 + 5 * n, y + 85 + 5 * n);
}

bool shot_in_core() {
  const double x = g.fboss_x, y = g.fboss_y;
  return shot_in(x + 112, x + 128, y + 45, y + 74);
}

// Only the lowest remaining layer stops the shot; with the barrier gone the
// core takes it. The zones are disjoint, so one shot does one thing.
void shot_against_barrier() {
  if (!(g.shot_active == 1 && g.stage_countdown == 0 && g.boss_alive != 0)) return;
  for (int n = 4; n >= 1; --n) {
    if (g.fboss_shield == n && shot_in_layer(n)) {
      g.fboss_shield = n - 1;
      g.shot_active = 0;
      g.score += 100;
      play_sound(g.snd_alien_explosion);
    }
  }
  if (g.fboss_shield < 1) {
    if (shot_in_core()) {
      g.fboss_shield -= 1;
      g.shot_active = 0;
      g.score += 100;
      g.fboss_flash = 1;
      play_sound(g.snd_alien_explosion);
    }
    if (g.fboss_shield == -3) {
      g.boss_alive = 0;
      g.score += 2000 * g.level;
      g.stage_clear = 1;
      play_sound(g.snd_boss_explosion);
    }
  }
}

// The clear of the red flash: the counter advances before the boss is drawn,
// so a flash is 100 red frames from the core hit's own frame.
void flash_clear() {
  const bool red = g.fboss_flash > 0;
  if (red) {
    g.fboss_flash += 1;
    if (g.fboss_flash > 100) g.fboss_flash = 0;
  }
  frame_clear(red);
}

void boss_draw() {
  if (g.boss_alive != 1) return;
  const double f = g.anim_frame;
  const double picture = g.img_final_boss(f);
  if (g.stage_countdown > 0) {
    boss_zoom_in(picture, kZoomX1, kZoomY1, kZoomX2, kZoomY2);  // no barrier in the intro
    return;
  }
  const double x = g.fboss_x, y = g.fboss_y;
  if (g.fboss_flash == 0) {
    draw_image(picture, x, y);
  } else {
    // Stretched in place of the plain draw: 4f to the left and up, 2f to the
    // right and down.
    draw_image(picture, x - 4 * f, y - 4 * f, x + 237 + 2 * f, y + 108 + 2 * f);
  }
  const double barrier = g.img_barrier(f);
  if (g.fboss_shield > 3) draw_image(barrier, x + 98, y + 100);
  if (g.fboss_shield > 2) draw_image(barrier, x + 98, y + 95);
  if (g.fboss_shield > 1) draw_image(barrier, x + 98, y + 90);
  if (g.fboss_shield > 0) draw_image(barrier, x + 98, y + 85);
}

}  // namespace

Section stage7_loop() {
  // logic
  timer_steps(true);
  if (g.stage_countdown == 0) boss_movement();
  burst_launch(stage7_burst());
  bullet_flight(kStage7BurstSize);
  burst_end_count(kStage7BurstSize);
  player_shot_step();
  shot_against_barrier();
  boss_bullet_hit_test(kStage7BurstSize);
  player_controls();
  music_toggle();
  quit_program();

  // drawing
  flash_clear();
  anim_clock_tick();
  starfield_step(StarFall::stage7);
  boss_draw();
  wreck_step();
  bullets_draw(kStage7BurstSize, g.img_bullet(g.anim_frame));
  if (stage_clear_flyoff()) return Section::stage_setup;
  if (ship_draw_or_death()) return Section::game_over;
  player_shot_draw();
  hud_draw(false);
  if (g.stage_countdown > 0) taunt_line(13, 5, kTauntBase);
  frame_end();
  return Section::stage7_loop;
}

}  // namespace valkore
