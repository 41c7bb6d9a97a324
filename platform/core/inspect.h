// A look into the platform core for tests, tools and benchmarks: its pure
// helpers, and the parts of its state that the game's operations do not
// show. The game calls only platform/platform.h.
#pragma once

#include <cstdint>

#include "platform/host.h"
#include "platform/platform.h"

namespace valkore::core {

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

// --- pictures ------------------------------------------------------------------
// The palette entry with the smallest sum of absolute red, green and blue
// differences, the lowest index on ties; `excluded` (or -1) never matches.
int nearest_palette_index(const Palette& palette, Rgb color, int excluded = -1);
// A decoded picture (ARGB words, 0xAARRGGBB, alpha 0 = transparent) turned
// into palette indices as load_picture does.
Image image_from_argb(int width, int height, const uint32_t* argb, const Palette& palette);
// Adds an image and returns its handle.
int add_image(Image img);

// --- drawing -----------------------------------------------------------------------
// For a stretched draw along one axis: the source index that each of the
// `dest_len` destination pixels samples from a source of `src_len` pixels.
int stretch_source_index(int64_t k, int src_len, int64_t dest_len);

// --- pacing --------------------------------------------------------------------------
// The sleep limit_frame_rate asks for at time now_ms (0 for none), updating
// the schedule.
double pacing_step(PacingState& pacing, double frames_per_second, double now_ms);

// --- state -------------------------------------------------------------------------
// The text cursor, colours and mode.
const TextState& text_state();
// The frame-rate schedule.
const PacingState& pacing_state();
// The random generator's seed: the next random_number() is the seed stepped
// once, over 2^24.
int64_t random_seed();
void set_random_seed(int64_t seed);

}  // namespace valkore::core
