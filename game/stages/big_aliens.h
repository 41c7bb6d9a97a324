// The big aliens of stages 3 and 6: a small formation that sways and sinks
// towards y 200, dives off the bottom and re-enters from the top, drops
// drifting shots, dies only by a shot in its weak spot and rams the ship.
//
// enemy_state: 0 gone, 1 in the formation, 2 diving, 3 re-entering,
// 4 exploding. Each block is one step of the stage frame, in frame order.
#pragma once

namespace valkore {

// Sway, sinking, dive and re-entry, the edge rule and the fire test of
// slots 1..enemy_count, slot by slot.
void big_alien_step();
// Enemy-shot slots 1..10 fall and drift; each is tested against the ship
// right after its own move.
void big_alien_shots_step();
// The player shot against each alien's weak spot and armour zones.
void big_alien_hits();
// An alien touching the ship destroys it and goes back to re-entry.
void big_alien_ram();
// The aliens on their own picture cycle, or their explosions; the end of the
// last explosion clears the stage.
void big_alien_draw();
void big_alien_shots_draw();

}  // namespace valkore
