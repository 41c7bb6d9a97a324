// The check screen, then the attract pages: title, hall of fame and story,
// until Space starts a game or Esc ends the program.
#include "game/flow/attract.h"

#include "game/flow/hall_of_fame.h"
#include "game/sections.h"
#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

Section boot_screen() {
  clear_screen(0);
  set_text_cursor(5, 15);
  print_text("V 1.3");
  set_text_cursor(7, 15);
  print_text("CPU");
  set_text_cursor(9, 15);
  print_text("GPU");
  set_text_cursor(11, 15);
  print_text("ROM");
  set_text_cursor(13, 15);
  print_text("RAM");
  wait_seconds(1);
  set_text_cursor(7, 20);
  print_text("OK");
  wait_seconds(1);
  set_text_cursor(9, 20);
  print_text("OK");
  wait_seconds(1);
  set_text_cursor(11, 20);
  print_text("OK");
  wait_seconds(1);
  set_text_cursor(13, 20);
  print_text("OK");
  wait_seconds(1);
  return Section::new_game;
}

namespace {

void title_page() {
  clear_screen(0);
  starfield_step(StarFall::own_speed);
  draw_image(g.img_title, 17, 45);
  g.blink_timer += 1;
  if (g.blink_timer < 100) {
    set_text_cursor(13, 15);
    print_text("INSERT COIN");
  }
  if (g.blink_timer > 120) g.blink_timer = 0;
  g.credits_timer += 1;
  if (g.credits_timer > 1199) g.credits_timer = 0;
  // Row 17 is the last row of the text window: the line end scrolls the
  // whole page up one row before it is shown.
  if (g.credits_timer < 400) {
    set_text_cursor(17, kStudioLineColumn);
    print_text(kStudioLine);
  }
  if (g.credits_timer > 399 && g.credits_timer < 800) {
    set_text_cursor(17, kAuthorLineColumn);
    print_text(kAuthorLine);
  }
  if (g.credits_timer > 799) {
    set_text_cursor(17, kMusicLineColumn);
    print_text(kMusicLine);
  }
}

void story_page() {
  clear_screen(0);
  starfield_step(StarFall::own_speed);
  draw_image(g.img_doctor, 10, 190);
  set_text_cursor(2, 9);
  print_text("HIS FAMILY WAS DECIMATED");
  set_text_cursor(4, 8);
  print_text("ON THE PLANET MARS IN 2147");
  set_text_cursor(6, 15);
  print_text("BY ZLYKONGS");
  set_text_cursor(9, 17);
  print_text("TODAY,");
  set_text_cursor(11, 11);
  print_text("DR. ZORVA WANTS...");
  set_text_cursor(13, 14);
  print_text("HIS VALKORE !");
  if (g.attract_timer == 2700) g.attract_timer = 0;
}

}  // namespace

Section attract_loop() {
  g.attract_timer += 1;
  if (g.attract_timer < 1000) title_page();
  if (g.attract_timer > 999 && g.attract_timer < 2000) hof_page_draw(StarFall::own_speed, false);
  if (g.attract_timer > 1999) story_page();
  frame_end();
  // Space is tested before Esc, after the frame is shown.
  if (key_held(kKeySpace)) {
    g.music_on = 0;
    stop_sound(g.snd_music);
    play_sound(g.snd_beep);
    wait_seconds(1);  // the last page stays on the screen meanwhile
    return Section::takeoff_start;
  }
  quit_program();
  return Section::attract_loop;
}

}  // namespace valkore
