#include "game/stages/saucer.h"

#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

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
