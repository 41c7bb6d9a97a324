// Stage 8, the landing: the ship comes down under gravity onto a pad at a
// random place, steered with the arrows and braked with Space, while the
// bonus runs down. A soft touch-down on the pad ends the level; anything
// else that reaches the ground is a crash and costs a ship.
#include "game/sections.h"
#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

namespace {

constexpr float kMaxSideSpeed = 0.2f;  // the 32-bit 0.2
constexpr float kSoftLanding = 0.2f;

bool over_pad() { return g.pad_x - 10 < g.player_x && g.player_x < g.pad_x + 40; }

void crash() {
  g.crash_explosion = 1;
  play_sound(g.snd_player_explosion);
}

void controls() {
  if (key_held(kKeyRight)) g.land_vx += 0.01;
  if (key_held(kKeyLeft)) g.land_vx -= 0.01;
  if (g.land_vx > kMaxSideSpeed) g.land_vx = kMaxSideSpeed;
  if (g.land_vx < -kMaxSideSpeed) g.land_vx = -kMaxSideSpeed;
  // The ship never leaves the screen sideways.
  if (g.player_x + g.land_vx < 1) g.land_vx = 0;
  if (g.player_x + g.land_vx > 305) g.land_vx = 0;
  if (key_held(kKeySpace)) g.land_vy -= 0.01;
  if (g.land_vy < -0.5) g.land_vy = -0.5;
}

void motion() {
  if (g.player_y + g.land_vy < 0) g.land_vy = 0;  // stops at the top edge
  g.player_y += g.land_vy;
  g.player_x += g.land_vx;
}

// Every descent ends in a touch-down or a crash. Over the pad, the ship
// touches down in the window just above it (softly, or it crashes); a ship
// that comes over the pad from the side below that window has hit the pad's
// side and crashes. Anywhere that is not over the pad (the pad's two outer
// bounds included) the ground is reached below y 273.
void touch_down_tests() {
  if (over_pad()) {
    if (269 < g.player_y && g.player_y < 271) {
      if (0 < g.land_vy && g.land_vy < kSoftLanding) {
        g.landed_timer = 1;
        play_sound(g.snd_landed);
      } else {
        crash();  // too fast, at rest or rising
      }
    } else if (g.player_y >= 271) {
      crash();
    }
  }
  if (g.crash_explosion == 0 && g.player_y > 273 && !over_pad()) crash();
}

}  // namespace

Section landing_start() {
  g.player_x = 155;
  g.player_y = 80;
  g.land_vy = 0;
  g.land_vx = 0;
  g.crash_explosion = 0;
  g.landing_timer = 0;
  g.landing_bonus = 10000;
  g.pad_x = game_floor(random_number() * 160) + 100;  // a new pad at every start
  g.landed_timer = 0;
  return Section::landing_loop;
}

Section landing_loop() {
  g.landing_timer += 1;
  if (g.landed_timer == 0) g.landing_bonus -= 5;
  if (g.landing_bonus < 0) g.landing_bonus = 0;
  g.land_vy += 0.001;
  if (g.land_vy > 0.5) g.land_vy = 0.5;
  music_toggle();
  quit_program();
  if (g.landed_timer == 0) controls();
  if (g.landed_timer == 0 && g.crash_explosion == 0) {
    motion();
    touch_down_tests();
  }

  clear_screen(0);
  if (g.crash_explosion > 0) clear_screen(7);
  anim_clock_tick();
  starfield_step(StarFall::slow);
  draw_image(g.img_moon, 0, 195);
  draw_image(g.img_pad, g.pad_x, 284);
  if (g.crash_explosion == 0) draw_image(g.img_player(g.anim_frame), g.player_x, g.player_y);

  // landing_crash
  if (g.crash_explosion > 0 && explosion_step(g.crash_explosion, 0.1, g.player_x - 5, g.player_y - 5)) {
    g.lives -= 1;
    g.crash_explosion = 0;
    return g.lives == 0 ? Section::game_over : Section::landing_start;
  }

  // level_clear
  if (g.landed_timer > 0) {
    g.landed_timer += 1;
    set_text_cursor(7, 13);
    print_text("CONGRATULATIONS!");
  }
  if (g.landed_timer == 300) g.score += g.landing_bonus;
  if (g.level < 5) {
    if (g.landed_timer > 350) {
      set_text_cursor(8, 11);
      print_text("READY FOR NEXT LEVEL?");
    }
    if (g.landed_timer > 600) {
      g.level += 1;
      g.stage = 1;
      return Section::takeoff_start;
    }
  } else {
    if (g.landed_timer > 450) {
      set_text_cursor(9, 9);
      print_text("THE GALAXY IS CLEAN NOW !");
      g.galaxy_clean = 1;
    }
    if (g.landed_timer > 700) return Section::game_over;
  }

  hud_draw(false);
  set_text_cursor(3, 15);
  print_text("BONUS:" + number_to_text(g.landing_bonus) + " ");
  if (g.anim_frame == 1 && g.landing_timer < 160) {
    set_text_colors(15);
    set_text_cursor(8, 15);
    print_text("BACK TO HOME!");
  }
  frame_end();
  return Section::landing_loop;
}

}  // namespace valkore
