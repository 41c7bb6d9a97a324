/*
 * Boss mechanics shared by several stages. The three reactors are described by ReactorDef entries
 * whose member pointers let one hit routine and one explosion routine serve them all, and bursts
 * are driven by BurstParams built for each stage. A burst runs burst_launch, then bullet_flight,
 * then burst_end_count, which frees burst_active for the next launch, and bullets_draw shows it.
 * reactor_hits ends the boss by clearing boss_alive, which stops hits, drawing and overlays and
 * lets wreck_step run. Several loops and the launch roll reuse the global g.i.
 */
#include "game/stages/mothership.h"

#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

namespace {

// One reactor: its counters, its hit zone (strict bounds on the shot's
// corner), the overlay drawn once it is destroyed and its explosion's place.
struct ReactorDef {
  // These are pointers to World members, read and written as g.*hits, so the same code updates
  // whichever reactor's counters it is given.
  Num World::*hits;
  Num World::*explosion;
  double zone_x1, zone_x2, zone_y1, zone_y2;
  Num World::*overlay;
  double overlay_x, overlay_y;
  double explosion_x, explosion_y;
};

// clang-format off
constexpr ReactorDef kLeft{&World::reactor_left_hits, &World::reactor_left_explosion, 81, 92, 34, 45,
                         &World::img_reactor_left, 81, 34, 68, 22};
constexpr ReactorDef kCenter{&World::reactor_center_hits, &World::reactor_center_explosion, 150, 160, 65, 76,
                         &World::img_reactor_center, 150, 65, 138, 53};
constexpr ReactorDef kRight{&World::reactor_right_hits, &World::reactor_right_explosion, 219, 229, 34, 45,
                         &World::img_reactor_right, 219, 35, 208, 22};  // the overlay at y 35, not 34
// clang-format on

bool all_reactors_destroyed() {
  return g.reactor_left_hits > 2 && g.reactor_center_hits > 2 && g.reactor_right_hits > 2;
}

void reactor_hit_test(const ReactorDef& r) {
  if (!(g.*r.hits < 3)) return;  // a destroyed reactor lets the shot through
  // The bounds are strict: for kLeft a shot at (85, 40) hits, but one at x 81 or x 92 does not.
  if (g.shot_active == 1 && g.shot_x > r.zone_x1 && g.shot_x < r.zone_x2 && g.shot_y > r.zone_y1 &&
      g.shot_y < r.zone_y2) {
    g.shot_active = 0;
    // The third hit brings hits to 3, which the guard above and all_reactors_destroyed both treat
    // as destroyed.
    g.*r.hits += 1;
    g.*r.explosion = 1;
    play_sound(g.snd_alien_explosion);
  }
}

void reactor_explosion_step(const ReactorDef& r) {
  if (g.*r.explosion > 0) {
    if (explosion_step(g.*r.explosion, 0.1, r.explosion_x, r.explosion_y)) g.*r.explosion = 0;
  }
}

}  // namespace

BurstParams stage2_burst() {
  BurstParams b;
  b.size = kStage2BurstSize;
  b.roll_n = 500;
  b.roll_k = 50 * g.level;
  b.origin_x = 154;
  b.origin_y = 86;
  b.dx_div = 5;
  // dy is (0 to 2, plus 1) / 10 + 1, giving 1.1, 1.2 or 1.3; dx is (0 to 8, minus 4) / 5, giving
  // values from -0.8 to 0.8.
  b.dy_n = 3, b.dy_add = 1, b.dy_div = 10, b.dy_plus = 1;
  return b;
}

BurstParams stage5_burst() {
  BurstParams b = stage2_burst();
  b.size = kStage5BurstSize;
  b.roll_n = 400;
  b.roll_k = 20 * g.level;
  b.dy_n = 5;
  return b;
}

BurstParams stage7_burst() {
  BurstParams b;
  b.size = kStage7BurstSize;
  b.roll_n = 200 - 25 * g.level;
  b.roll_k = 0;
  b.origin_x = g.fboss_x + 120;
  b.origin_y = g.fboss_y + 80;
  b.dx_div = 4;
  // At level 1, dy is always 2 / 2.6, about 0.77, and a launch comes 1 in 175 frames; each further
  // level adds one more possible dy step of 1 / 2.6.
  b.dy_n = g.level, b.dy_add = 2, b.dy_div = 2.6, b.dy_plus = 0;
  return b;
}

void burst_launch(const BurstParams& b) {
  if (!(g.stage_countdown == 0 && g.burst_active == 0 && g.boss_alive == 1)) return;
  // The roll is parked in g.i and then overwritten by the bullet loop below.
  g.i = game_floor(random_number() * b.roll_n - b.roll_k);
  if (g.i != 2) return;
  g.burst_active = 1;
  play_sound(g.snd_bullets);
  for (g.i = 1; g.i <= b.size; g.i += 1) {
    const double k = g.i;
    g.bullet_active(k) = 1;
    g.bullet_x(k) = b.origin_x;
    g.bullet_y(k) = b.origin_y;
    g.bullet_dx(k) = (game_floor(random_number() * 9) - 4) / b.dx_div;
    g.bullet_dy(k) = (game_floor(random_number() * b.dy_n) + b.dy_add) / b.dy_div + b.dy_plus;
  }
}

void bullet_flight(int size) {
  if (g.burst_active != 1) return;
  for (g.i = 1; g.i <= size; g.i += 1) {
    const double k = g.i;
    if (g.bullet_active(k) != 1) continue;
    g.bullet_x(k) += g.bullet_dx(k);
    g.bullet_y(k) += g.bullet_dy(k);
    if (g.bullet_x(k) > 320) g.bullet_active(k) = 0;
    if (g.bullet_x(k) < -12) g.bullet_active(k) = 0;
    if (g.bullet_y(k) > 300) g.bullet_active(k) = 0;
  }
}

// Counting after the flight lets a burst whose last bullet left this frame end in that same frame.
void burst_end_count(int size) {
  g.bullets_alive = 0;
  for (g.i = 1; g.i <= size; g.i += 1) {
    if (g.bullet_active(g.i) == 1) g.bullets_alive += 1;
  }
  if (g.bullets_alive == 0) g.burst_active = 0;
}

void bullets_draw(int size, double picture) {
  if (g.burst_active != 1) return;
  for (g.i = 1; g.i <= size; g.i += 1) {
    if (g.bullet_active(g.i) == 1) draw_image(picture, g.bullet_x(g.i), g.bullet_y(g.i));
  }
}

void reactor_hits() {
  if (g.boss_alive != 1) return;
  reactor_hit_test(kLeft);
  reactor_hit_test(kCenter);
  reactor_hit_test(kRight);
  // This test runs right after the shots, so the third hit on the last reactor ends the boss in
  // that same frame; it scores only once, because boss_alive 0 stops later calls.
  if (all_reactors_destroyed()) {
    g.score += 1000;
    g.boss_alive = 0;
    play_sound(g.snd_boss_explosion);
  }
}

bool reactor_flash() {
  return g.reactor_left_explosion > 0 || g.reactor_center_explosion > 0 || g.reactor_right_explosion > 0;
}

void mothership_draw() {
  if (g.boss_alive != 1) return;
  const double picture = g.img_mothership(g.anim_frame);
  if (g.stage_countdown > 0) {
    boss_zoom_in(picture, kMothershipX, kMothershipY, kMothershipRight, kMothershipBottom);
    return;
  }
  draw_image(picture, kMothershipX, kMothershipY);
  if (reactor_flash()) {
    // The enlarged copy covers the plain picture but for its transparent
    // pixels; with anim_frame it pulses 2 and 4 pixels larger.
    const double m = 2 * g.anim_frame;
    draw_image(picture, kMothershipX - m, kMothershipY - m, kMothershipRight + m, kMothershipBottom + m);
  }
}

void reactor_overlays() {
  if (g.boss_alive != 1) return;
  for (const ReactorDef* r : {&kLeft, &kCenter, &kRight}) {
    if (g.*r->hits > 2) draw_image(g.*r->overlay, r->overlay_x, r->overlay_y);
  }
}

void mothership_stage_clear_test() {
  if (g.enemies_left == 0 && all_reactors_destroyed()) g.stage_clear = 1;
}

void reactor_explosions() {
  reactor_explosion_step(kLeft);
  reactor_explosion_step(kRight);
  reactor_explosion_step(kCenter);
}

void boss_zoom_in(double picture, double x1, double y1, double x2, double y2) {
  // With stage_countdown at 95, z is 9 and the mothership fills (71, -8) to (239, 115); below 10,
  // it is drawn at its plain size.
  g.boss_zoom = game_floor(g.stage_countdown / 10);
  const double z = g.boss_zoom;
  draw_image(picture, x1 - z, y1 - z, x2 + z, y2 + z);
}

void wreck_step() {
  if (!(g.boss_alive == 0 && g.boss_wreck_timer < 180)) return;
  g.boss_wreck_timer += 1;
  // Eight random explosion pictures are drawn each frame, and their positions are drawn fresh
  // every frame, so the timer is the only state the wreck keeps.
  for (g.i = 1; g.i <= 8; g.i += 1) {
    const double p = game_floor(random_number() * 5) + 1;
    const double y = game_floor(random_number() * 105) + 1;
    const double x = game_floor(random_number() * 150) + 80;
    draw_image(g.img_explosion(p), x, y);
  }
}

void taunt_line(double row, double column, std::string_view text) {
  set_text_cursor(row, column);
  print_text(text);
}

}  // namespace valkore
