/*
 * Moves one formation slot and turns the shared formation_dir at the edges; formation_low is set
 * here and never cleared, so once set it stops every slot sinking.
 */
#include "game/stages/formation.h"

#include "game/state/state.h"

namespace valkore {

void formation_sweep_sink(double i) {
  g.enemy_x(i) += g.formation_dir / 3;
  if (g.enemy_y(i) > 240) g.formation_low = 1;
  if (g.formation_low == 0) g.enemy_y(i) += g.level / 75;
}

void formation_edge_rule(double i) {
  if (g.enemy_x(i) > 310) g.formation_dir = -1;
  if (g.enemy_x(i) < 1) g.formation_dir = 1;
}

}  // namespace valkore
