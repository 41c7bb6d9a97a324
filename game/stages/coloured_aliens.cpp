#include "game/stages/coloured_aliens.h"

#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

void coloured_alien_hits() {
  for (g.i = 1; g.i <= g.enemy_count; g.i += 1) {
    if (!(g.enemy_state(g.i) == 1 && g.shot_active == 1)) continue;
    const double dx = g.shot_x - g.enemy_x(g.i);
    const double dy = g.shot_y - g.enemy_y(g.i);
    if (!(0 < dx && dx < 11 && 0 < dy && dy < 11)) continue;
    g.shot_active = 0;  // one alien a shot: the lowest slot it touches
    if (g.combo_color == 0) {
      g.combo = 1;
      g.combo_color = g.enemy_color(g.i);
    } else if (g.combo_color == g.enemy_color(g.i)) {
      g.combo += 1;
    } else {
      g.combo = 1;
      g.combo_color = g.enemy_color(g.i);
    }
    g.score += g.combo * 10;
    play_sound(g.snd_alien_explosion);
    g.enemy_state(g.i) = 2;
    g.enemy_explosion(g.i) = 1;
  }
}

bool coloured_alien_draw(double i) {
  if (g.enemy_state(i) == 1) {
    const Num color = g.enemy_color(i);
    if (color == 1) draw_image(g.img_alien_blue(g.anim_frame), g.enemy_x(i), g.enemy_y(i));
    if (color == 2) draw_image(g.img_alien_green(g.anim_frame), g.enemy_x(i), g.enemy_y(i));
    if (color == 3) draw_image(g.img_alien_red(g.anim_frame), g.enemy_x(i), g.enemy_y(i));
    if (color == 4) draw_image(g.img_alien_yellow(g.anim_frame), g.enemy_x(i), g.enemy_y(i));
    return false;
  }
  if (g.enemy_state(i) != 2) return false;
  if (!explosion_step(g.enemy_explosion(i), 0.1, g.enemy_x(i) - 10, g.enemy_y(i) - 10)) return false;
  g.enemy_state(i) = 0;
  g.enemies_left -= 1;
  return true;
}

void coloured_aliens_draw(AlienEnd end) {
  for (g.i = 1; g.i <= g.enemy_count; g.i += 1) {
    if (!coloured_alien_draw(g.i)) continue;
    if (end == AlienEnd::clears_stage && g.enemies_left == 0) g.stage_clear = 1;
    if (end == AlienEnd::counts_only) g.enemy_explosion(g.i) = 1;
  }
}

void formation_sweep_sink(double i) {
  g.enemy_x(i) += g.formation_dir / 3;
  if (g.enemy_y(i) > 240) g.formation_low = 1;
  if (g.formation_low == 0) g.enemy_y(i) += g.level / 75;
}

void formation_edge_rule(double i) {
  if (g.enemy_x(i) > 310) g.formation_dir = -1;
  if (g.enemy_x(i) < 1) g.formation_dir = 1;
}

void saucer_step(SaucerHit hit) {
  // At most one saucer a stage: it leaves state 0 only here.
  g.i = game_floor(random_number() * 3000);
  if (g.i == 10 && g.saucer_state == 0) {
    play_sound(g.snd_bonus);
    g.saucer_state = 1;
    g.saucer_x = -20;
    g.saucer_y = 20;
  }
  if (g.saucer_state == 1) {
    g.saucer_x += 0.5;
    if (g.saucer_x > 320) g.saucer_state = 3;
  }
  if (g.saucer_state == 1 && g.shot_active == 1) {
    const double dx = g.shot_x - g.saucer_x;
    const double dy = g.shot_y - g.saucer_y;
    if (2 < dx && dx < 15 && -1 < dy && dy < 14) {
      // The shot is not used up: it flies on.
      g.saucer_state = 2;
      g.saucer_explosion = 1;
      g.score += 1000;
      if (hit == SaucerHit::with_sound) play_sound(g.snd_alien_explosion);
    }
  }
}

void saucer_draw() {
  if (g.saucer_state == 1) {
    draw_image(g.img_saucer, g.saucer_x, g.saucer_y);
  } else if (g.saucer_state == 2) {
    if (explosion_step(g.saucer_explosion, 0.05, g.saucer_x - 8, g.saucer_y - 8)) g.saucer_state = 3;
  }
}

}  // namespace valkore
