#include "game/stages/big_aliens.h"

#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

namespace {

bool on_screen_state(double s) { return s == 1 || s == 2 || s == 3; }  // drawn as an alien

}  // namespace

void big_alien_step() {
  for (g.i = 1; g.i <= g.enemy_count; g.i += 1) {
    const double i = g.i;
    // In the formation: sway and sink down to y 200; below y 120 it may dive.
    if (g.enemy_state(i) == 1) {
      g.enemy_x(i) += g.formation_dir / 2;
      g.enemy_y(i) += g.level / 100;
      if (g.enemy_y(i) > 200) g.enemy_y(i) = 200;
      if (g.enemy_y(i) > 120) {
        if (game_floor(random_number() * 2000) == 10) {
          g.enemy_state(i) = 2;
          g.enemy_dive_dx(i) = g.formation_dir;
        }
      }
    }
    // Diving: off the bottom, then back from the top.
    if (g.enemy_state(i) == 2) {
      g.enemy_y(i) += 1;
      g.enemy_x(i) += g.enemy_dive_dx(i) / 3;
      if (g.enemy_y(i) > 330) {
        g.enemy_y(i) = -30;
        g.enemy_state(i) = 3;
      }
    }
    // Re-entering: down to y 50, where it rejoins the formation.
    if (g.enemy_state(i) == 3) {
      g.enemy_y(i) += 0.5;
      if (g.enemy_y(i) > 50) {
        g.enemy_y(i) = 50;
        g.enemy_state(i) = 1;
      }
    }
    // Edge rule for every slot, gone and exploding ones too (they do not move).
    if (g.enemy_x(i) > 289) {
      g.enemy_x(i) = 289;
      g.formation_dir = -1;
    }
    if (g.enemy_x(i) < 1) {
      g.enemy_x(i) = 1;
      g.formation_dir = 1;
    }
    // Fire: an exploding alien fires too.
    if (g.enemy_state(i) == 1 || g.enemy_state(i) == 2 || g.enemy_state(i) == 3 || g.enemy_state(i) == 4) {
      g.fire_roll = game_floor(random_number() * 500 - 25 * g.level);
      g.fire_slot = game_floor(random_number() * 10) + 1;
      if (g.fire_roll == 2 && g.eshot_active(g.fire_slot) == 0) {
        g.eshot_x(g.fire_slot) = g.enemy_x(i) + 14;
        g.eshot_y(g.fire_slot) = g.enemy_y(i) + 23;
        g.eshot_dx(g.fire_slot) = g.formation_dir;
        if (game_floor(random_number() * 3) == 0) g.eshot_dx(g.fire_slot) = 0;  // falls straight
        g.eshot_active(g.fire_slot) = 1;
      }
    }
  }
}

void big_alien_shots_step() {
  for (g.j = 1; g.j <= 10; g.j += 1) {
    const double j = g.j;
    if (g.eshot_active(j) == 1) {
      g.eshot_y(j) += 1;
      g.eshot_x(j) += g.eshot_dx(j) / 5;
      if (g.eshot_y(j) > 300) g.eshot_active(j) = 0;  // never freed at the sides
    }
    enemy_shot_hit_test(j);
  }
}

void big_alien_hits() {
  for (g.i = 1; g.i <= g.enemy_count; g.i += 1) {
    const double i = g.i;
    if (g.shot_active == 1 && on_screen_state(g.enemy_state(i))) {
      const double dx = g.shot_x - g.enemy_x(i);
      const double dy = g.shot_y - g.enemy_y(i);
      // The weak spot first: where it overlaps an armour zone it kills.
      if (9 < dx && dx < 18 && 20 < dy && dy < 28) {
        g.shot_active = 0;
        play_sound(g.snd_alien_explosion);
        if (g.enemy_y(i) > 150) {
          g.score += 100;
        } else {
          g.score += 200;
        }
        g.enemy_state(i) = 4;
        g.enemy_explosion(i) = 1;
      }
      if (g.shot_active == 1 && 0 < dx && dx < 10 && 0 < dy && dy < 28) {
        g.shot_active = 0;
        play_sound(g.snd_missed);
      }
      if (g.shot_active == 1 && 17 < dx && dx < 28 && 0 < dy && dy < 28) {
        g.shot_active = 0;
        play_sound(g.snd_missed);
      }
    }
  }
}

void big_alien_ram() {
  for (g.i = 1; g.i <= g.enemy_count; g.i += 1) {
    const double i = g.i;
    const double s = g.enemy_state(i);
    if ((s == 1 || s == 2 || s == 3 || s == 4) && g.invulnerable_timer == 0) {
      const double dx = g.player_x - g.enemy_x(i);
      const double dy = g.player_y - g.enemy_y(i);
      if (-14 < dx && dx < 8 && -14 < dy && dy < 10) {
        // Not destroyed: it goes back into the formation from the top.
        g.enemy_state(i) = 3;
        g.player_explosion = 1;
        play_sound(g.snd_player_explosion);
      }
    }
  }
}

void big_alien_draw() {
  for (g.i = 1; g.i <= g.enemy_count; g.i += 1) {
    const double i = g.i;
    if (on_screen_state(g.enemy_state(i))) {
      // Its own 201-frame picture cycle, standing still while it explodes.
      g.enemy_anim(i) += 1;
      if (g.enemy_anim(i) < 100) draw_image(g.img_big_alien(1), g.enemy_x(i), g.enemy_y(i));
      if (g.enemy_anim(i) > 99) draw_image(g.img_big_alien(2), g.enemy_x(i), g.enemy_y(i));
      if (g.enemy_anim(i) > 200) g.enemy_anim(i) = 0;
    }
    if (g.enemy_state(i) == 4) {
      if (explosion_step(g.enemy_explosion(i), 0.1, g.enemy_x(i), g.enemy_y(i))) {
        g.enemy_state(i) = 0;
        g.enemies_left -= 1;
        if (g.enemies_left == 0) g.stage_clear = 1;
      }
    }
  }
}

void big_alien_shots_draw() {
  for (g.j = 1; g.j <= 10; g.j += 1) {
    if (g.eshot_active(g.j) == 1) draw_image(g.img_big_alien_shot, g.eshot_x(g.j), g.eshot_y(g.j));
  }
}

}  // namespace valkore
