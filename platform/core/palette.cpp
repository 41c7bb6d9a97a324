// The default VGA 256-colour palette, built from its 6-bit DAC values.
#include "platform/host.h"

namespace valkore {
namespace {

// A 6-bit component to 8 bits, rounded to nearest.
constexpr uint8_t widen(int v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

Palette make_vga_palette() {
  Palette p{};
  int i = 0;
  auto put = [&](int r, int g, int b) { p[static_cast<size_t>(i++)] = {widen(r), widen(g), widen(b)}; };

  // 0..15: the sixteen text colours.
  static constexpr int kText[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (const auto& c : kText) put(c[0], c[1], c[2]);

  // 16..31: sixteen greys.
  static constexpr int kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int v : kGreys) put(v, v, v);

  // 32..247: nine ramps of 24 hues (blue, magenta, red, yellow, green, cyan
  // and back), at three intensities times three saturations. Each ramp uses
  // five levels from its least to its most intense component.
  static constexpr int kLevels[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // The hue circle as level numbers (red, green, blue).
  static constexpr int kHues[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                       {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                       {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                       {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (const auto& lv : kLevels)
    for (const auto& h : kHues) put(lv[h[0]], lv[h[1]], lv[h[2]]);

  // 248..255: black.
  while (i < 256) put(0, 0, 0);
  return p;
}

}  // namespace

const Palette& vga_palette() {
  static const Palette p = make_vga_palette();
  return p;
}

}  // namespace valkore
