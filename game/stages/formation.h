// The sweep and sinking of a formation (stages 1 and 4) and the edge rule
// that turns it (stages 1, 2, 4 and 5).
#pragma once

namespace valkore {

// For one live slot i, in the formation pass: the sweep by formation_dir / 3,
// then formation_low once the slot is below y 240, then the sinking by
// level / 75 while formation_low is 0.
void formation_sweep_sink(double i);
// For one live slot i, after its sweep: turn right of x 310 and left of x 1.
void formation_edge_rule(double i);

}  // namespace valkore
