// The bonus saucer of stages 1 and 4.
#pragma once

namespace valkore {

// saucer_state: 0 waiting, 1 flying, 2 exploding, 3 done for this stage.
enum class SaucerHit { with_sound, silent };
// Once a frame after the shot's hit tests: the launch roll, the flight, the
// hit test (1000 points; the shot flies on).
void saucer_step(SaucerHit hit);
// The saucer, or its explosion (step 0.05).
void saucer_draw();

}  // namespace valkore
