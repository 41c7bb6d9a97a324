/*
 * Hits and drawing for the coloured aliens. coloured_alien_hits puts a struck alien into state 2
 * and scores the combo, and coloured_alien_draw steps that explosion to state 0.
 * coloured_aliens_draw then applies the stage's rule to each end it reports.
 */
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
    // A combo_color of 0 means no run has started yet; for example, kills of blue, blue, then
    // green score 10, 20, then 10 again, because green starts a new run.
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
  // The explosion is drawn 10 pixels up and to the left of the alien, and the slot stays in state
  // 2 until explosion_step reports its end.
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

}  // namespace valkore
