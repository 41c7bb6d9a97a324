// The take-off that opens every level: the ship stands on the moon for 100
// frames, then climbs ever faster until it leaves the top of the screen.
// It reads no key.
#include <string>

#include "game/sections.h"
#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

Section takeoff_start() {
  g.player_x = 155;
  g.player_y = 275;
  g.takeoff_timer = 0;
  g.takeoff_accel = 0;
  play_sound(g.snd_takeoff);
  return Section::takeoff_loop;
}

Section takeoff_loop() {
  g.takeoff_timer += 1;
  g.takeoff_accel += 0.005;
  if (g.takeoff_timer > 100) g.player_y = g.player_y - 0.4 - g.takeoff_accel;
  // Past the top: the stage starts at once and this frame is never shown.
  if (g.player_y < -20) return Section::stage_setup;
  clear_screen(0);
  anim_clock_tick();
  starfield_step(StarFall::slow);
  draw_image(g.img_moon, 0, 195);
  draw_image(g.img_player(g.anim_frame), g.player_x, g.player_y);
  hud_draw(false);
  if (g.anim_frame == 1) {
    set_text_colors(15);
    set_text_cursor(8, 17);
    print_text("RED ALERT!");
  }
  set_text_cursor(10, 18);
  print_text("LEVEL " + number_to_text(g.level) + " ");
  frame_end();
  return Section::takeoff_loop;
}

}  // namespace valkore
