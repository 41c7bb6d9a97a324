// The end of a game, lost or won: the sounds, the ranking and saving of the
// score, then 1000 frames of end screen (399 of end text, 601 of the hall of
// fame with the new score marked) and back to the new-game reset.
#include "game/flow/hall_of_fame.h"
#include "game/sections.h"
#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

Section game_over() {
  // A won game lets the music go on if the player switched it on.
  if (g.galaxy_clean == 0) {
    stop_sound(g.snd_music);
    play_sound(g.snd_game_over);
  }
  g.gameover_timer = 0;
  hof_insert();
  hof_save();  // after every game, whatever the rank
  return Section::end_screen_loop;
}

Section end_screen_loop() {
  g.gameover_timer += 1;
  if (g.gameover_timer < 400) {
    clear_screen(0);
    starfield_step(StarFall::end_screen);
    if (g.galaxy_clean == 0) {
      set_text_cursor(10, 12);
      print_text("G A M E   O V E R");
    }
    if (g.galaxy_clean == 1) {
      set_text_cursor(8, 9);
      print_text("THANK YOU FOR PLAYING!");
      draw_image(g.img_doctor_win, 112, 170);
    }
  }
  if (g.gameover_timer == 399) {
    stop_sound(g.snd_music);
    play_sound(g.snd_score_music);
  }
  if (g.gameover_timer > 399) hof_page_draw(StarFall::end_screen, true);
  frame_end();
  if (g.gameover_timer == 1000) return Section::new_game;
  return Section::end_screen_loop;
}

}  // namespace valkore
