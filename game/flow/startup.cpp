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
  g.img_title = load_picture(data_path("drzorvavalkore.png"));
  g.img_player(1) = load_picture(data_path("riduva.gif"));
  g.img_player(2) = load_picture(data_path("riduva2.gif"));
  g.img_alien_a = load_picture(data_path("alien.gif"));
  g.img_alien_b = load_picture(data_path("alien2.gif"));
  g.img_alien_right(1) = load_picture(data_path("aliend.gif"));
  g.img_alien_left(1) = load_picture(data_path("alieng.gif"));
  g.img_alien_right(2) = load_picture(data_path("aliend2.gif"));
  g.img_alien_left(2) = load_picture(data_path("alieng2.gif"));
  g.img_saucer = load_picture(data_path("ovni.png"));
  g.img_alien_core(1) = load_picture(data_path("alienc.gif"));
  g.img_alien_core(2) = load_picture(data_path("alienc2.gif"));
  g.img_shot(1) = load_picture(data_path("tir.gif"));
  g.img_shot(2) = load_picture(data_path("tir2.gif"));
  g.img_enemy_shot = load_picture(data_path("tiren.gif"));
  g.img_big_alien_shot = load_picture(data_path("tirenhead.png"));
  g.img_explosion(1) = load_picture(data_path("explo.gif"));
  g.img_explosion(2) = load_picture(data_path("explo2.gif"));
  g.img_explosion(3) = load_picture(data_path("explo3.gif"));
  g.img_explosion(4) = load_picture(data_path("explo4.gif"));
  g.img_explosion(5) = load_picture(data_path("explo5.gif"));
  g.img_item = load_picture(data_path("item.gif"));
  g.img_big_alien(1) = load_picture(data_path("grosalien.png"));
  g.img_big_alien(2) = load_picture(data_path("grosalien2.png"));
  g.img_final_boss(1) = load_picture(data_path("bossfinal.png"));
  g.img_final_boss(2) = load_picture(data_path("bossfinal2.png"));
  g.img_barrier(1) = load_picture(data_path("barriere.png"));
  g.img_barrier(2) = load_picture(data_path("barriere2.png"));
  g.img_mothership(1) = load_picture(data_path("tresgrosboss.png"));
  g.img_mothership(2) = load_picture(data_path("tresgrosboss2.png"));
  g.img_reactor_left = load_picture(data_path("reacteurg.png"));
  g.img_reactor_center = load_picture(data_path("reacteurc.png"));
  g.img_reactor_right = load_picture(data_path("reacteurd.png"));
  g.img_bullet(1) = load_picture(data_path("boulette.png"));
  g.img_bullet(2) = load_picture(data_path("boulette2.png"));
  g.img_green_bullet = load_picture(data_path("bouletteverte.png"));
  g.img_alien_blue(1) = load_picture(data_path("alienbleu.png"));
  g.img_alien_green(1) = load_picture(data_path("alienvert.png"));
  g.img_alien_red(1) = load_picture(data_path("alienrouge.png"));
  g.img_alien_yellow(1) = load_picture(data_path("alienjaune.png"));
  g.img_alien_blue(2) = load_picture(data_path("alienbleu2.png"));
  g.img_alien_green(2) = load_picture(data_path("alienvert2.png"));
  g.img_alien_red(2) = load_picture(data_path("alienrouge2.png"));
  g.img_alien_yellow(2) = load_picture(data_path("alienjaune2.png"));
  g.img_moon = load_picture(data_path("moon.png"));
  g.img_pad = load_picture(data_path("base.png"));
  g.img_studio_logo = load_picture(data_path("quorvel studio.png"));
  g.img_doctor = load_picture(data_path("dr.png"));
  g.img_doctor_win = load_picture(data_path("drwin.png"));

  // Black is not drawn in these pictures. The explosion frames come after
  // the coloured aliens; the reactor overlays keep the index loading gave
  // them, so their black covers what lies beneath.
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
  g.snd_shot2 = load_sound(data_path("tir2.wav"));
  g.snd_missed = load_sound(data_path("rate.wav"));
  g.snd_player_explosion = load_sound(data_path("playerexp.wav"));
  g.snd_player_fire = load_sound(data_path("player_fire.wav"));
  g.snd_score_music = load_sound(data_path("musicscore.wav"));
  g.snd_music = load_sound(data_path("music.wav"));
  g.snd_game_over = load_sound(data_path("gameover.wav"));
  g.snd_ship2 = load_sound(data_path("riduva2.wav"));
  g.snd_boss_explosion = load_sound(data_path("exploboss.wav"));
  g.snd_takeoff = load_sound(data_path("decollage.wav"));
  g.snd_bullets = load_sound(data_path("boulettes.wav"));
  g.snd_bullets2 = load_sound(data_path("boulettes2.wav"));
  g.snd_final_boss = load_sound(data_path("bossfinal.wav"));
  g.snd_bonus = load_sound(data_path("bonus.wav"));
  g.snd_beep = load_sound(data_path("beep.wav"));
  g.snd_landed = load_sound(data_path("at.wav"));
  g.snd_anxiety = load_sound(data_path("angoisse.wav"));
  g.snd_anxiety2 = load_sound(data_path("angoisse2.wav"));
  g.snd_alien_explosion = load_sound(data_path("alienexp.wav"));
  g.snd_alien = load_sound(data_path("alien_sound.wav"));
  g.snd_alien2 = load_sound(data_path("alien_sound2.wav"));
  g.snd_alien_fire = load_sound(data_path("alien_fire.wav"));
  g.snd_background = load_sound(data_path("bg.wav"));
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
