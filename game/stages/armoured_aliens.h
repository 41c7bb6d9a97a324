// The armoured alien of stages 4 and 5: a core with a side part on its left
// and one on its right. A shot in the core destroys it; a shot at a side edge
// knocks that part off; an alien with neither part is stripped and falls out.
//
// enemy_state: 0 gone, 1 alive in the formation, 2 stripped (falling),
// 3 exploding. Both stages run these blocks unchanged; only stage 4
// follows an alien's end with its stage-clear test, so the blocks report
// each end to their caller.
#pragma once

namespace valkore {

// One stripped alien (slot i, state 2) falls 0.3; below y 300 it is gone
// (state 0, enemies_left - 1: no points, no sound, no explosion).
// Returns true when it took the alien out.
bool armoured_alien_fall(double i);

// The fire test of one alive alien (slot i): one in 1000 a frame at every
// level, into a random slot of 1..5 and only when that slot is free; the shot
// starts at (enemy_x + 4, enemy_y + 9).
void armoured_alien_fire(double i);

// The player shot against slots 1..enemy_count: core, left part, right part,
// their points, then the strip test of every slot.
void armoured_alien_hits();

// Draws slots 1..enemy_count by state and parts, steps each explosion, and
// calls after_gone (when given) right after each explosion's end has taken
// an alien out.
void armoured_alien_draw(void (*after_gone)() = nullptr);

}  // namespace valkore
