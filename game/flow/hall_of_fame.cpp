// Not built yet: hands on as the section graph says.
#include "game/sections.h"

namespace valkore {

Section hof_load() { return Section::load_sounds; }

}  // namespace valkore
