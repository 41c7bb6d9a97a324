// The code page 437 font the error boxes are written in: the game's own.
#pragma once

#include "platform/sdl/error_box.h"

namespace valkore::sdl {

const Font& box_font();

}  // namespace valkore::sdl
