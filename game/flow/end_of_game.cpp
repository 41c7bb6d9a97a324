// Not built yet: hands on as the section graph says.
#include "game/sections.h"

namespace valkore {

Section game_over() { return Section::end_screen_loop; }
Section end_screen_loop() { return Section::new_game; }

}  // namespace valkore
