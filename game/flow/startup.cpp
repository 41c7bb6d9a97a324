// Not built yet: hands on as the section graph says.
#include "game/sections.h"

namespace valkore {

Section screen_setup() { return Section::load_pictures; }
Section load_pictures() { return Section::hof_load; }
Section load_sounds() { return Section::boot_screen; }
Section new_game() { return Section::attract_loop; }

}  // namespace valkore
