// The presentation's conversion: the indexed screen image turned through its
// palette into a surface of 32-bit pixels, 1:1 (the window) or doubled in both
// directions (full screen), rows that did not change since the last
// conversion left as they are. Both hosts call it: the SDL host into SDL's
// surface, the headless host into a buffer of its own, so a timedemo times
// the code the program runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace valkore {

// A palette's colours in a surface's pixel format: each pixel alone, and the
// same pixel twice in one 64-bit word for the doubled picture.
struct SurfaceColors {
  std::array<uint32_t, 256> single{};
  std::array<uint64_t, 256> doubled{};
};
SurfaceColors surface_colors(const std::array<uint32_t, 256>& pixels);

// Where the picture goes: 32-bit pixels, `pitch` bytes from one row to the
// next, the picture's top-left corner at pixel (x, y), each picture pixel
// `scale` (1 or 2) times in both directions. The caller makes sure it fits.
struct SurfaceTarget {
  void* pixels = nullptr;
  size_t pitch = 0;
  int x = 0;
  int y = 0;
  int scale = 1;
};

// Picture rows first to first + count - 1.
struct RowBand {
  int first = 0;
  int count = 0;
  bool operator==(const RowBand&) const = default;
};

// Converts the width by height picture `src` (palette indices, `src_pitch`
// bytes from one row to the next) into `target`. With `previous` (a picture
// laid out as `src` that the surface shows now, in the same colours) only
// the rows that differ from it are converted. The converted rows are
// appended to `bands`, when given, as bands of successive rows. Returns the
// number of rows converted.
int convert_screen(const uint8_t* src, const uint8_t* previous, size_t src_pitch, int width, int height,
                   const SurfaceColors& colors, const SurfaceTarget& target,
                   std::vector<RowBand>* bands = nullptr);

}  // namespace valkore
