// Not built yet: hands on as the section graph says.
#include "game/sections.h"

namespace valkore {

Section stage5_loop() { return Section::stage1_loop; }

}  // namespace valkore
