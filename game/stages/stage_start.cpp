// Not built yet: hands on as the section graph says.
#include "game/sections.h"

namespace valkore {

Section stage_setup() { return Section::stage_dispatch; }
Section stage_dispatch() { return Section::stage1_loop; }

}  // namespace valkore
