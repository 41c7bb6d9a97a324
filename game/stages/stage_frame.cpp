// The common stage frame: the blocks of every combat stage frame, in the
// order they stand in a frame, reused by the take-off, the landing, the
// attract pages and the end screens.
#include "game/stages/stage_frame.h"

#include <string>

#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

namespace {

// The end of every explosion: a 32-bit constant, compared with the stored counter.
constexpr float kExplosionEnd = 5.8f;

}  // namespace

bool explosion_step(Num& counter, double step, double x, double y) {
  counter += step;
  draw_image(g.img_explosion(game_floor(counter)), x, y);
  return counter > kExplosionEnd;
}

void timer_steps(bool with_countdown) {
  if (with_countdown) {
    g.stage_countdown -= 1;
    if (g.stage_countdown < 0) g.stage_countdown = 0;
  }
  if (g.invulnerable_timer > 0) g.invulnerable_timer -= 1;
}

void enemy_shot_hit_test(double i) {
  if (!(g.invulnerable_timer == 0 && g.eshot_active(i) == 1 && g.stage_clear == 0)) return;
  const double dx = g.player_x - g.eshot_x(i);
  const double dy = g.player_y - g.eshot_y(i);
  if (-15 < dx && dx < 1 && -14 < dy && dy < 7) {
    g.eshot_active(i) = 0;
    g.player_explosion = 1;
    play_sound(g.snd_player_explosion);
  }
}

void boss_bullet_hit_test(int burst_size) {
  if (!(g.invulnerable_timer == 0 && g.burst_active == 1 && g.stage_clear == 0)) return;
  for (g.i = 1; g.i <= burst_size; g.i += 1) {
    if (g.bullet_active(g.i) != 1) continue;
    const double dx = g.player_x - g.bullet_x(g.i);
    const double dy = g.player_y - g.bullet_y(g.i);
    if (-9 < dx && dx < 11 && -7 < dy && dy < 7) {
      g.player_explosion = 1;
      g.bullet_active(g.i) = 0;
      play_sound(g.snd_player_explosion);
    }
  }
}

void enemy_shots_fall(Num& counter, int slots, double fall) {
  for (counter = 1; counter <= slots; counter += 1) {
    if (g.eshot_active(counter) == 1) {
      g.eshot_y(counter) += fall;
      if (g.eshot_y(counter) > 300) g.eshot_active(counter) = 0;
    }
    enemy_shot_hit_test(counter);
  }
}

void enemy_shots_draw(Num& counter, int slots) {
  for (counter = 1; counter <= slots; counter += 1) {
    if (g.eshot_active(counter) == 1) draw_image(g.img_enemy_shot, g.eshot_x(counter), g.eshot_y(counter));
  }
}

void player_shot_step() {
  if (g.shot_active != 1) return;
  g.shot_y -= 2;
  if (g.shot_y < 0) g.shot_active = 0;
}

void player_controls() {
  if (g.player_explosion != 0) return;
  if (key_held(kKeyRight)) g.player_x += 1;
  if (key_held(kKeyLeft)) g.player_x -= 1;
  if (g.player_x < 1) g.player_x = 1;
  if (g.player_x > 305) g.player_x = 305;
  // No latch on Space: held, it fires again as soon as the last shot is gone.
  if (g.stage_clear == 0 && g.shot_active == 0 && key_held(kKeySpace)) {
    play_sound(g.snd_player_fire);
    g.shot_active = 1;
    g.shot_x = g.player_x + 6;
    g.shot_y = 260;
  }
}

void music_toggle() {
  // One typed key a frame; anything but a lower-case "s" is dropped.
  if (read_key() != "s") return;
  if (g.music_on == 0) {
    loop_sound(g.snd_music);
    g.music_on = 1;
  } else {
    stop_sound(g.snd_music);
    g.music_on = 0;
  }
}

void quit_program() {
  if (key_held(kKeyEsc)) end_program();
}

void frame_clear(bool red) {
  clear_screen(red ? 12 : 0);
  if (g.player_explosion > 0) clear_screen(7);  // grey wins over red
}

void anim_clock_tick() {
  g.anim_tick += 1;
  g.anim_frame = g.anim_tick < 10 ? 1 : 2;
  if (g.anim_tick > 20) g.anim_tick = 1;
}

void starfield_step(StarFall fall) {
  for (g.i = 1; g.i <= 100; g.i += 1) {
    switch (fall) {
      case StarFall::own_speed:
        g.star_y(g.i) += g.star_speed(g.i);
        break;
      case StarFall::slow:
        g.star_y(g.i) += 0.2;
        break;
      case StarFall::end_screen:
        g.star_y(g.i) += 0.5;
        break;
      case StarFall::stage7:
        g.star_y(g.i) += 2 + g.level / 5;
        // Drift toward the middle, half a pixel a frame, tested on the new value.
        if (g.star_x(g.i) < 160) g.star_x(g.i) += 0.5;
        if (g.star_x(g.i) > 160) g.star_x(g.i) -= 0.5;
        break;
    }
    set_pixel(g.star_x(g.i), g.star_y(g.i), g.star_color(g.i));
    if (g.star_y(g.i) > 300) {
      g.star_x(g.i) = game_floor(random_number() * 320);
      g.star_y(g.i) = 0;
    }
  }
}

bool stage_clear_flyoff() {
  if (g.stage_clear != 1) return false;
  g.player_y -= 1;
  if (g.player_y < -20) {
    g.stage += 1;
    return true;
  }
  return false;
}

bool ship_draw_or_death() {
  if (g.player_explosion == 0) {
    // Invulnerable, the ship blinks with the clock: shown on frame 1 only.
    if (g.invulnerable_timer == 0 || g.anim_frame == 1) {
      draw_image(g.img_player(g.anim_frame), g.player_x, g.player_y);
    }
    return false;
  }
  if (!explosion_step(g.player_explosion, 0.1, g.player_x, g.player_y)) return false;
  g.lives -= 1;
  if (g.lives == 0) return true;  // the last ship: its final frame is never shown
  g.player_explosion = 0;
  for (g.i = 1; g.i <= 10; g.i += 1) g.eshot_active(g.i) = 0;
  g.invulnerable_timer = 180;
  return false;
}

void player_shot_draw() {
  if (g.shot_active == 1) draw_image(g.img_shot(g.anim_frame), g.shot_x, g.shot_y);
}

namespace {

// A number printed so that its last character stands in column `last`,
// followed by one blank. A text too long for the row starts at column 1.
void print_right_aligned(Num value, int last) {
  const std::string t = number_to_text(value);
  int column = last + 1 - static_cast<int>(t.size());
  if (column < 1) column = 1;
  set_text_cursor(2, column);
  print_text(t + " ");
}

}  // namespace

void hud_draw(bool with_combo) {
  for (g.i = 1; g.i <= g.lives; g.i += 1) {
    draw_image(g.img_player(1), 10 * g.i, 290, 10 * g.i + 9, 299);
  }
  set_text_colors(12);
  set_text_cursor(1, 4);
  print_text("SCORE");
  set_text_cursor(1, 29);
  print_text("HIGH-SCORE");
  set_text_colors(15);
  print_right_aligned(g.score, 8);
  print_right_aligned(g.high_score, 38);
  if (with_combo) {
    set_text_cursor(2, 19);
    print_text("x", true);
    print_text(number_to_text(g.combo) + " ");
  }
}

void frame_end() {
  limit_frame_rate(120);
  display_frame();
}

}  // namespace valkore
