// The platform core's own state and the helpers its units share. Not for
// the game: it calls only platform/platform.h. Hosts may use it; tests use
// platform/core/inspect.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/inspect.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace valkore::core {

inline constexpr int kTextColumns = 40;
inline constexpr int kTextRows = 18;
inline constexpr int kTextWindowRows = 17;  // rows 1..17 scroll; row 18 stays
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;

struct CoreState {
  Host* host = nullptr;
  // Images by handle: handle -2 is images[0], -3 images[1], ...
  std::vector<std::unique_ptr<Image>> images;
  int screen_handle = 0;  // 0: no screen yet
  TextState text;
  int64_t seed = 327680;
  PacingState pacing;
};

CoreState& state();

// The image of a handle, or nullptr (handles are below -1).
Image* image(double handle);
// The screen image to draw into, or nullptr before set_screen_image.
Image* screen();

// Closes every text file (text_files.cpp); platform_start calls it. A save
// still open is dropped, so its file keeps the old content.
void reset_files();

}  // namespace valkore::core
