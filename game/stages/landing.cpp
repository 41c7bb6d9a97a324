// Not built yet: hands on as the section graph says.
#include "game/sections.h"

namespace valkore {

Section landing_start() { return Section::landing_loop; }
Section landing_loop() { return Section::takeoff_start; }

}  // namespace valkore
