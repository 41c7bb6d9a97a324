// Not built yet: hands on as the section graph says.
#include "game/sections.h"

namespace valkore {

Section boot_screen() { return Section::new_game; }
Section attract_loop() { return Section::takeoff_start; }

}  // namespace valkore
