// The coloured aliens of stages 1 and 2: their hits with the same-colour
// combo, and their drawing and explosions.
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
  clears_stage,  // stage 1: the end of the last explosion sets stage_clear
  counts_only,   // stage 2: the counter goes back to 1; the clear test stands elsewhere
};
// coloured_alien_draw for slots 1..enemy_count.
void coloured_aliens_draw(AlienEnd end);

}  // namespace valkore
