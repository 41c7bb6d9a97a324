/*
 * Per-frame logic of the armoured aliens, sharing the global loop index g.i and the slot arrays
 * with the stage frame. armoured_alien_hits turns a shot into a core kill (state 3) or a lost
 * part, and strips bare aliens to state 2. armoured_alien_fall and armoured_alien_fire act on one
 * slot chosen by the caller, and armoured_alien_draw steps explosions to state 0. Fall and draw
 * both take an alien out of enemies_left and report it, so the caller can add its own clear test.
 */
#include "game/stages/armoured_aliens.h"

#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

bool armoured_alien_fall(double i) {
  g.enemy_y(i) += 0.3;
  if (g.enemy_y(i) > 300) {
    g.enemy_state(i) = 0;
    g.enemies_left -= 1;
    return true;
  }
  return false;
}

void armoured_alien_fire(double i) {
  // With level 3 the roll is floor(random_number * 1000) - 150, so it equals 2 only when
  // random_number lies in [0.152, 0.153); a busy slot wastes the roll.
  g.fire_roll = game_floor(random_number() * 1000 - 50 * g.level);
  g.fire_slot = game_floor(random_number() * 5) + 1;
  if (g.fire_roll == 2 && g.eshot_active(g.fire_slot) == 0) {
    g.eshot_x(g.fire_slot) = g.enemy_x(i) + 4;
    g.eshot_y(g.fire_slot) = g.enemy_y(i) + 9;
    g.eshot_active(g.fire_slot) = 1;
  }
}

void armoured_alien_hits() {
  for (g.i = 1; g.i <= g.enemy_count; g.i += 1) {
    const double i = g.i;
    if (g.shot_active == 1 && (g.enemy_state(i) == 1 || g.enemy_state(i) == 2)) {
      const double dx = g.shot_x - g.enemy_x(i);
      const double dy = g.shot_y - g.enemy_y(i);
      const bool in_band = 0 < dy && dy < 10;
      // The core first: it takes the shot whatever parts are on.
      if (in_band && 0 < dx && dx < 7) {
        g.shot_active = 0;
        play_sound(g.snd_alien_explosion);
        g.score += 50;
        if (g.enemy_left_part(i) == 1 && g.enemy_right_part(i) == 1) g.score += 50;
        g.enemy_state(i) = 3;
        g.enemy_explosion(i) = 1;
        g.enemy_right_part(i) = 0;
        g.enemy_left_part(i) = 0;
      }
      if (g.enemy_left_part(i) == 1 && g.shot_active == 1 && in_band && -1 < dx && dx < 3) {
        g.enemy_left_part(i) = 0;
        g.shot_active = 0;
        g.score += 10;
      }
      if (g.enemy_right_part(i) == 1 && g.shot_active == 1 && in_band && 6 < dx && dx < 9) {
        g.enemy_right_part(i) = 0;
        g.shot_active = 0;
        g.score += 10;
      }
    }
    // Strip test, whatever the shot did: an alive alien with no part left falls.
    if (g.enemy_state(i) == 1 && g.enemy_left_part(i) == 0 && g.enemy_right_part(i) == 0) {
      g.enemy_state(i) = 2;
    }
  }
}

void armoured_alien_draw(void (*after_gone)()) {
  for (g.i = 1; g.i <= g.enemy_count; g.i += 1) {
    const double i = g.i;
    const bool left = g.enemy_left_part(i) == 1;
    const bool right = g.enemy_right_part(i) == 1;
    if (g.enemy_state(i) == 1 && left && right) {
      // Its own 201-frame picture cycle, independent of anim_frame.
      g.enemy_anim(i) += 1;
      // Values 1 to 99 show picture a and 100 to 201 show picture b; because the reset to 0 comes
      // after drawing, 0 itself is never drawn.
      if (g.enemy_anim(i) < 100) draw_image(g.img_alien_a, g.enemy_x(i), g.enemy_y(i));
      if (g.enemy_anim(i) > 99) draw_image(g.img_alien_b, g.enemy_x(i), g.enemy_y(i));
      if (g.enemy_anim(i) > 200) g.enemy_anim(i) = 0;
    }
    if (g.enemy_state(i) == 1 && !left && right) {
      draw_image(g.img_alien_right(g.anim_frame), g.enemy_x(i), g.enemy_y(i));
    }
    if (g.enemy_state(i) == 1 && left && !right) {
      draw_image(g.img_alien_left(g.anim_frame), g.enemy_x(i), g.enemy_y(i));
    }
    if (g.enemy_state(i) == 2) {
      draw_image(g.img_alien_core(g.anim_frame), g.enemy_x(i), g.enemy_y(i));
    }
    if (g.enemy_state(i) == 3) {
      if (explosion_step(g.enemy_explosion(i), 0.1, g.enemy_x(i) - 10, g.enemy_y(i) - 10)) {
        g.enemy_state(i) = 0;
        g.enemies_left -= 1;
        // Only an explosion's end calls after_gone; a fall out of the bottom is reported through
        // armoured_alien_fall's return value instead.
        if (after_gone) after_gone();
      }
    }
  }
}

}  // namespace valkore
