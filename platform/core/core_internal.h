// The platform core's own state and the helpers its units share. Not for
// the game: it calls only platform/platform.h. Tests and hosts may use it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host.h"
#include "platform/platform.h"

namespace valkore::core {

inline constexpr int kTextColumns = 40;
inline constexpr int kTextRows = 18;
inline constexpr int kTextWindowRows = 17;  // rows 1..17 scroll; row 18 stays
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;

struct TextState {
  int row = 1;
  int column = 1;  // 41 after a print that filled column 40: the wrap is pending
  int foreground = 15;
  int background = 0;
  TextDrawMode mode = TextDrawMode::opaque;
};

struct PacingState {
  bool running = false;
  double period_ms = 0;
  double deadline_ms = 0;  // the end of the current period
};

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
// Adds an image and returns its handle.
int add_image(Image img);
// The screen image to draw into, or nullptr before set_screen_image.
Image* screen();

// Closes every text file (text_files.cpp); platform_start calls it. A save
// still open is dropped, so its file keeps the old content.
void reset_files();

// --- pictures ------------------------------------------------------------------
// The palette entry with the smallest sum of absolute red, green and blue
// differences, the lowest index on ties; `excluded` (or -1) never matches.
int nearest_palette_index(const Palette& palette, Rgb color, int excluded = -1);
// A decoded picture (ARGB words, 0xAARRGGBB, alpha 0 = transparent) turned
// into palette indices as load_picture does.
Image image_from_argb(int width, int height, const uint32_t* argb, const Palette& palette);

// --- drawing -----------------------------------------------------------------------
// For a stretched draw along one axis: the source index that each of the
// `dest_len` destination pixels samples from a source of `src_len` pixels.
int stretch_source_index(int64_t k, int src_len, int64_t dest_len);

// --- pacing --------------------------------------------------------------------------
// The sleep limit_frame_rate asks for at time now_ms (0 for none), updating
// the schedule.
double pacing_step(PacingState& pacing, double frames_per_second, double now_ms);

}  // namespace valkore::core
