// What stage 1 shares with other stages: the coloured aliens (stage 2), and
// the formation's sweep and sinking and the bonus saucer (stage 4).
#pragma once

namespace valkore {

// --- coloured aliens -------------------------------------------------------
// enemy_color: 1 blue, 2 green, 3 red, 4 yellow.
// enemy_state: 0 gone, 1 alive, 2 exploding.

// The player shot against slots 1..enemy_count: the first live alien whose
// box holds the shot's corner is killed (the shot is used up), with the
// same-colour combo and 10 x combo points.
void coloured_alien_hits();

// Draws slot i: a live alien in its colour and anim_frame, or one step of
// its explosion. When the explosion ends the slot is gone and enemies_left
// drops by 1; returns true in that frame.
bool coloured_alien_draw(double i);

// How the end of an alien's explosion counts in the stage.
enum class AlienEnd {
  clears_stage,   // stage 1: the end of the last explosion sets stage_clear
  counts_only,    // stage 2: the counter goes back to 1; the clear test stands elsewhere
};
// coloured_alien_draw for slots 1..enemy_count.
void coloured_aliens_draw(AlienEnd end);

// --- the formation's sweep and sinking (stages 1 and 4) --------------------
// For one live slot i, in the formation pass: the sweep by formation_dir / 3,
// then formation_low once the slot is below y 240, then the sinking by
// level / 75 while formation_low is 0.
void formation_sweep_sink(double i);
// For one live slot i, after its sweep: turn right of x 310 and left of x 1.
void formation_edge_rule(double i);

// --- the saucer (stages 1 and 4) -------------------------------------------
// saucer_state: 0 waiting, 1 flying, 2 exploding, 3 done for this stage.
enum class SaucerHit { with_sound, silent };
// Once a frame after the shot's hit tests: the launch roll, the flight, the
// hit test (1000 points; the shot flies on).
void saucer_step(SaucerHit hit);
// The saucer, or its explosion (step 0.05).
void saucer_draw();

}  // namespace valkore
