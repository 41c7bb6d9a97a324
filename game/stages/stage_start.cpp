// The stage start: new places for the stars, the formation of the stage's
// kind, every per-stage value back to its start, then the jump into the
// stage's loop with its entry sound.
#include "game/sections.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

namespace {

// Speeds stay as the new game drew them; only places and colours change.
void star_reset() {
  for (g.i = 1; g.i <= 100; g.i += 1) {
    g.star_x(g.i) = game_floor(random_number() * 319) + 1;
    g.star_y(g.i) = game_floor(random_number() * 299) + 1;
    g.star_color(g.i) = game_floor(random_number() * 15) + 1;
  }
}

// Lays out formation_cols x formation_rows slots row by row from the top
// left, `pitch` apart, the first at (0, y0 + pitch); coloured formations draw
// one colour per slot.
void lay_out(double pitch, double y0, bool coloured) {
  g.enemies_left = g.formation_cols * g.formation_rows;
  g.enemy_count = g.enemies_left;
  g.slot_x = -20;
  g.slot_y = y0;
  g.slot_index = 0;
  for (g.j = 1; g.j <= g.formation_rows; g.j += 1) {
    g.slot_y += pitch;
    for (g.i = 1; g.i <= g.formation_cols; g.i += 1) {
      g.slot_index += 1;
      g.slot_x += pitch;
      g.enemy_x(g.slot_index) = g.slot_x;
      g.enemy_y(g.slot_index) = g.slot_y;
      if (coloured) g.enemy_color(g.slot_index) = game_floor(random_number() * 4) + 1;
    }
    g.slot_x = -20;
  }
}

// Columns level + cols_add (capped), rows level + rows_add (capped).
void grid_by_level(double cols_add, double cols_cap, double rows_add, double rows_cap) {
  g.formation_cols = g.level + cols_add;
  if (g.formation_cols > cols_cap) g.formation_cols = cols_cap;
  g.formation_rows = g.level + rows_add;
  if (g.formation_rows > rows_cap) g.formation_rows = rows_cap;
}

void grid(double cols, double rows) {
  g.formation_cols = cols;
  g.formation_rows = rows;
}

void formation_setup() {
  if (g.stage == 4) {
    grid_by_level(5, 10, 3, 5);
    lay_out(20, 20, false);
  }
  if (g.stage == 1) {
    grid_by_level(4, 12, 2, 6);
    lay_out(20, 20, true);
  }
  if (g.stage == 2) {
    grid_by_level(9, 12, 1, 3);
    lay_out(20, 120, true);
  }
  if (g.stage == 3 || g.stage == 6) {
    if (g.level == 1) grid(2, 1);
    if (g.level == 2) grid(2, 2);
    if (g.level == 3) grid(3, 2);
    if (g.level == 4) grid(3, 3);
    if (g.level == 5) grid(4, 3);
    lay_out(50, 20, false);
  }
  if (g.stage == 5) {
    grid_by_level(9, 12, 1, 3);
    lay_out(20, 120, false);
  }
}

// Every stage gets every value, also those it does not use.
void stage_reset() {
  for (g.i = 1; g.i <= 100; g.i += 1) {
    g.enemy_state(g.i) = 1;
    g.enemy_left_part(g.i) = 1;
    g.enemy_right_part(g.i) = 1;
    g.enemy_anim(g.i) = game_floor(random_number() * 199) + 1;
  }
  g.formation_dir = 1;
  for (g.i = 1; g.i <= 10; g.i += 1) g.eshot_active(g.i) = 0;
  g.saucer_state = 0;
  g.boss_alive = 1;
  g.boss_wreck_timer = 0;
  g.formation_low = 0;
  g.reactor_left_hits = 0;
  g.reactor_right_hits = 0;
  g.reactor_center_hits = 0;
  g.reactor_left_explosion = 0;
  g.reactor_right_explosion = 0;
  g.reactor_center_explosion = 0;
  g.fboss_flash = 0;
  g.burst_active = 0;
  for (g.i = 1; g.i <= 10; g.i += 1) g.bullet_active(g.i) = 0;
  g.fboss_x = 42;
  g.fboss_y = 0;
  g.fboss_dx = 1;
  g.fboss_dy = 1;
  g.fboss_speed = g.level / 5 + 0.5;
  g.fboss_shield = 4;
  g.player_x = 160;
  g.player_y = 270;
  g.shot_active = 0;
  g.combo = 0;
  g.combo_color = 0;
  g.stage_clear = 0;
  g.stage_countdown = 500;
  g.invulnerable_timer = 0;
}

}  // namespace

Section stage_setup() {
  star_reset();
  formation_setup();
  stage_reset();
  return Section::stage_dispatch;
}

Section stage_dispatch() {
  if (g.stage == 1) return Section::stage1_loop;
  if (g.stage == 2) {
    play_sound(g.snd_anxiety);
    return Section::stage2_loop;
  }
  if (g.stage == 3) return Section::stage3_6_loop;
  if (g.stage == 4) return Section::stage4_loop;
  if (g.stage == 5) {
    play_sound(g.snd_anxiety2);
    return Section::stage5_loop;
  }
  if (g.stage == 6) return Section::stage3_6_loop;
  if (g.stage == 7) {
    play_sound(g.snd_background);
    return Section::stage7_loop;
  }
  if (g.stage == 8) return Section::landing_start;
  return Section::stage1_loop;  // a value no stage takes
}

}  // namespace valkore
