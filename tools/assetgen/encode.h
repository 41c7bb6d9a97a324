// File writers: indexed PNG and GIF89a pictures in VGA colours, and 16-bit
// PCM WAV sounds. Every output depends only on its input (no time stamps).
#pragma once

#include <cstdint>
#include <vector>

#include "canvas.h"

namespace assetgen {

using Bytes = std::vector<uint8_t>;

// An 8-bit indexed PNG whose palette holds the VGA colours the canvas uses,
// in index order; no transparency chunk.
Bytes encode_png(const Canvas& c);
// A GIF89a with a global colour table of the VGA colours used (padded to a
// power of two) and one LZW-coded image; no transparency.
Bytes encode_gif(const Canvas& c);
// A mono WAV of 16-bit samples at `rate` Hz.
Bytes encode_wav(const std::vector<int16_t>& samples, int rate);

}  // namespace assetgen
