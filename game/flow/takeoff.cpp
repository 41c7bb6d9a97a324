// Not built yet: hands on as the section graph says.
#include "game/sections.h"

namespace valkore {

Section takeoff_start() { return Section::takeoff_loop; }
Section takeoff_loop() { return Section::stage_setup; }

}  // namespace valkore
