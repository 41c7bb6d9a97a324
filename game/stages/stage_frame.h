// The common stage frame: the blocks every combat stage loop runs, in the
// order of a stage frame, and that the take-off, landing, attract and end
// screens reuse. Each stage unit fills the open steps with its own enemies.
#pragma once

#include "platform/num.h"

namespace valkore {

// Explosion counter, the one timing rule of every explosion: the counter
// grows by `step`, img_explosion(floor(counter)) is drawn at (x, y), and the
// explosion ends (returns true) in this same frame once the counter is above
// 5.8. Step 0.1 lasts 49 frames, step 0.05 lasts 96.
bool explosion_step(Num& counter, double step, double x, double y);

// 1. Timer steps: the countdown (stages 2, 5 and 7 only), then the
//    invulnerability step.
void timer_steps(bool with_countdown);

// Enemy shot slot i against the ship (after that slot's own fall).
void enemy_shot_hit_test(double i);
// The bullets 1..burst_size of a burst against the ship.
void boss_bullet_hit_test(int burst_size);

// The falling enemy shots of stages 1, 2, 4 and 5, slots 1..slots in order,
// counted with the stage's own work value (i or j): a shot in flight falls
// by `fall` and is freed below y 300, then enemy_shot_hit_test for the slot.
void enemy_shots_fall(Num& counter, int slots, double fall);
void enemy_shots_draw(Num& counter, int slots);

void player_shot_step();
void player_controls();
void music_toggle();
// Esc held: the program ends at once.
void quit_program();

// Clears with colour 0, or 12 while `red` holds (the red-flash stages), then
// grey while the ship explodes.
void frame_clear(bool red = false);
void anim_clock_tick();

enum class StarFall {
  own_speed,   // attract pages, stages 1 to 6: each star's star_speed
  slow,        // take-off and landing: 0.2
  end_screen,  // end screens: 0.5
  stage7,      // 2 + level / 5, drifting toward x 160
};
void starfield_step(StarFall fall);

// The fly-off once stage_clear is 1. Returns true when the ship has passed
// y -20 and `stage` has grown: the loop must go to stage_setup at once.
bool stage_clear_flyoff();

// ship_draw, or player_death_block while the ship explodes. Returns true when
// the last ship is lost: the loop must go to game_over at once.
bool ship_draw_or_death();

void player_shot_draw();
void hud_draw(bool with_combo);
// limit_frame_rate(120), then display_frame.
void frame_end();

}  // namespace valkore
