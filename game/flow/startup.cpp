// Start-up: the screen, the pictures and sounds, and the new-game reset.
#include <string>

#include "game/sections.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

namespace {

std::string data_path(const char* name) { return std::string("datavalkore/") + name; }

}  // namespace

Section screen_setup() {
  reset_world();
  set_screen_image(create_image(320, 300));
  // The game runs the same whether or not a full-screen mode was found.
  request_full_screen();
  return Section::load_pictures;
}

Section load_pictures() {
  // Each load carries its line of assets.def as the game line of its error box.
#define PICTURE(field, file, key) g.field = load_picture(data_path(file));
#define PICTURE_SLOT(field, slot, file, key) g.field(slot) = load_picture(data_path(file));
#define SOUND(field, file)
#include "game/state/assets.def"
#undef PICTURE
#undef PICTURE_SLOT
#undef SOUND

  // Black is not drawn in these pictures (the ones assets.def marks keyed).
  // The explosion frames come after the coloured aliens; the reactor
  // overlays keep the index loading gave them, so their black covers what
  // lies beneath.
  set_transparent_color(g.img_title, 0);
  set_transparent_color(g.img_player(1), 0);
  set_transparent_color(g.img_player(2), 0);
  set_transparent_color(g.img_alien_a, 0);
  set_transparent_color(g.img_alien_b, 0);
  set_transparent_color(g.img_alien_right(1), 0);
  set_transparent_color(g.img_alien_left(1), 0);
  set_transparent_color(g.img_alien_right(2), 0);
  set_transparent_color(g.img_alien_left(2), 0);
  set_transparent_color(g.img_saucer, 0);
  set_transparent_color(g.img_alien_core(1), 0);
  set_transparent_color(g.img_alien_core(2), 0);
  set_transparent_color(g.img_shot(1), 0);
  set_transparent_color(g.img_shot(2), 0);
  set_transparent_color(g.img_enemy_shot, 0);
  set_transparent_color(g.img_big_alien_shot, 0);
  set_transparent_color(g.img_item, 0);
  set_transparent_color(g.img_big_alien(1), 0);
  set_transparent_color(g.img_big_alien(2), 0);
  set_transparent_color(g.img_final_boss(1), 0);
  set_transparent_color(g.img_final_boss(2), 0);
  set_transparent_color(g.img_barrier(1), 0);
  set_transparent_color(g.img_barrier(2), 0);
  set_transparent_color(g.img_mothership(1), 0);
  set_transparent_color(g.img_mothership(2), 0);
  set_transparent_color(g.img_bullet(1), 0);
  set_transparent_color(g.img_bullet(2), 0);
  set_transparent_color(g.img_green_bullet, 0);
  set_transparent_color(g.img_alien_blue(1), 0);
  set_transparent_color(g.img_alien_green(1), 0);
  set_transparent_color(g.img_alien_red(1), 0);
  set_transparent_color(g.img_alien_yellow(1), 0);
  set_transparent_color(g.img_alien_blue(2), 0);
  set_transparent_color(g.img_alien_green(2), 0);
  set_transparent_color(g.img_alien_red(2), 0);
  set_transparent_color(g.img_alien_yellow(2), 0);
  set_transparent_color(g.img_explosion(1), 0);
  set_transparent_color(g.img_explosion(2), 0);
  set_transparent_color(g.img_explosion(3), 0);
  set_transparent_color(g.img_explosion(4), 0);
  set_transparent_color(g.img_explosion(5), 0);
  set_transparent_color(g.img_moon, 0);
  set_transparent_color(g.img_pad, 0);
  set_transparent_color(g.img_studio_logo, 0);
  set_transparent_color(g.img_doctor, 0);
  set_transparent_color(g.img_doctor_win, 0);

  // Every text of the game draws only its glyph pixels over the picture.
  set_text_draw_mode(TextDrawMode::keep_background);
  return Section::hof_load;
}

Section load_sounds() {
#define PICTURE(field, file, key)
#define PICTURE_SLOT(field, slot, file, key)
#define SOUND(field, file) g.field = load_sound(data_path(file));
#include "game/state/assets.def"
#undef PICTURE
#undef PICTURE_SLOT
#undef SOUND
  return Section::boot_screen;
}

Section new_game() {
  g.music_on = 1;
  loop_sound(g.snd_music);
  g.blink_timer = 0;
  g.credits_timer = 0;
  g.attract_timer = 0;
  g.lives = 3;
  g.galaxy_clean = 0;
  g.player_explosion = 0;
  g.level = 1;
  g.stage = 1;
  g.score = 0;
  g.high_score = g.hof_score(1);
  // Four draws a star, in this order. The speeds stay until the next new
  // game: the stage start moves the stars but keeps their speeds.
  for (g.i = 1; g.i <= 100; g.i += 1) {
    g.star_x(g.i) = game_floor(random_number() * 319) + 1;
    g.star_y(g.i) = game_floor(random_number() * 299) + 1;
    g.star_color(g.i) = game_floor(random_number() * 15) + 1;
    g.star_speed(g.i) = 1 / (game_floor(random_number() * 3) + 1) + 0.66;
  }
  return Section::attract_loop;
}

}  // namespace valkore
