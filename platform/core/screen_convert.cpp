#include "platform/core/screen_convert.h"

#include <cstring>

namespace valkore {

namespace {

// Pixels are compared and converted in runs of this many: a changed row
// usually differs in a few runs only (a star, a shot, a sprite's edge).
constexpr int kRun = 8;

// `n` pixels 1:1, or each twice into a row and the one below it (one
// 64-bit store per picture pixel and row).
template <int kScale>
inline void put_pixels(const uint8_t* src, int n, const SurfaceColors& colors, uint8_t* dst, size_t pitch) {
  if constexpr (kScale == 1) {
    for (int i = 0; i < n; ++i) std::memcpy(dst + 4 * i, &colors.single[src[i]], 4);
  } else {
    for (int i = 0; i < n; ++i) {
      const uint64_t two = colors.doubled[src[i]];
      std::memcpy(dst + 8 * i, &two, 8);
      std::memcpy(dst + pitch + 8 * i, &two, 8);
    }
  }
}

// One whole run, its loop written out.
template <int kScale>
inline void put_run(const uint8_t* src, const SurfaceColors& colors, uint8_t* dst, size_t pitch) {
  if constexpr (kScale == 1) {
    uint32_t p[kRun];
#pragma GCC unroll 8
    for (int i = 0; i < kRun; ++i) p[i] = colors.single[src[i]];
    std::memcpy(dst, p, sizeof p);
  } else {
    uint64_t p[kRun];
#pragma GCC unroll 8
    for (int i = 0; i < kRun; ++i) p[i] = colors.doubled[src[i]];
    std::memcpy(dst, p, sizeof p);
    std::memcpy(dst + pitch, p, sizeof p);
  }
}

bool same_run(const uint8_t* a, const uint8_t* b) {
  uint64_t x, y;
  std::memcpy(&x, a, kRun);
  std::memcpy(&y, b, kRun);
  return x == y;
}

template <int kScale>
int convert_rows(const uint8_t* src, const uint8_t* previous, size_t src_pitch, int width, int height,
                 const SurfaceColors& colors, const SurfaceTarget& target, std::vector<RowBand>* bands) {
  uint8_t* const origin = static_cast<uint8_t*>(target.pixels) +
                          static_cast<size_t>(target.y) * target.pitch + static_cast<size_t>(target.x) * 4;
  const size_t pitch = target.pitch;
  const size_t old_bands = bands ? bands->size() : 0;
  int converted = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = src + static_cast<size_t>(y) * src_pitch;
    const uint8_t* was = previous ? previous + static_cast<size_t>(y) * src_pitch : nullptr;
    if (was && std::memcmp(row, was, static_cast<size_t>(width)) == 0) continue;
    uint8_t* dst = origin + static_cast<size_t>(y) * kScale * pitch;
    // Only the runs that differ; the last run may be shorter.
    int x = 0;
    for (; x + kRun <= width; x += kRun) {
      if (!was || !same_run(row + x, was + x)) put_run<kScale>(row + x, colors, dst + 4 * kScale * x, pitch);
    }
    if (x < width && (!was || std::memcmp(row + x, was + x, static_cast<size_t>(width - x)) != 0)) {
      put_pixels<kScale>(row + x, width - x, colors, dst + 4 * kScale * x, pitch);
    }
    ++converted;
    if (bands) {
      if (bands->size() > old_bands && bands->back().first + bands->back().count == y) {
        ++bands->back().count;
      } else {
        bands->push_back({y, 1});
      }
    }
  }
  return converted;
}

}  // namespace

SurfaceColors surface_colors(const std::array<uint32_t, 256>& pixels) {
  SurfaceColors c;
  c.single = pixels;
  for (size_t i = 0; i < pixels.size(); ++i) c.doubled[i] = (uint64_t{pixels[i]} << 32) | pixels[i];
  return c;
}

int convert_screen(const uint8_t* src, const uint8_t* previous, size_t src_pitch, int width, int height,
                   const SurfaceColors& colors, const SurfaceTarget& target, std::vector<RowBand>* bands) {
  return target.scale == 2 ? convert_rows<2>(src, previous, src_pitch, width, height, colors, target, bands)
                           : convert_rows<1>(src, previous, src_pitch, width, height, colors, target, bands);
}

}  // namespace valkore
