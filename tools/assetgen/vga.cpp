/*
 * Builds the default 256-colour VGA palette once, in 6-bit components, and answers lookups from
 * it: raw 6-bit entries, the same entries scaled to 8 bits, and the lowest index showing the same
 * 8-bit colour.
 */
#include "vga.h"

namespace assetgen {
namespace {

// The constructor fills every entry in place; entries it never writes stay zero through
// value-initialisation.
struct Table {
  std::array<std::array<uint8_t, 3>, 256> c{};
  Table() {
    // 0..15: the sixteen text colours.
    static const uint8_t cga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i) c[i] = {cga[i][0], cga[i][1], cga[i][2]};
    // 16..31: sixteen greys.
    static const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) c[16 + i] = {grey[i], grey[i], grey[i]};
    // 32..247: nine hue wheels of 24 (three intensities, three saturations each).
    static const uint8_t levels[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                         {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                         {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // Each band of 24 is six ramps of four, each moving one component between the band's lo and
    // hi; band 0 starts (0,0,63), (16,0,63), (31,0,63), (47,0,63).
    for (int b = 0; b < 9; ++b) {
      const uint8_t* v = levels[b];
      const uint8_t lo = v[0], hi = v[4];
      int i = 32 + 24 * b;
      auto put = [&](uint8_t r, uint8_t g, uint8_t bl) { c[i++] = {r, g, bl}; };
      for (int k = 0; k < 4; ++k) put(v[k], lo, hi);  // blue to magenta
      for (int k = 4; k > 0; --k) put(hi, lo, v[k]);  // magenta to red
      for (int k = 0; k < 4; ++k) put(hi, v[k], lo);  // red to yellow
      for (int k = 4; k > 0; --k) put(v[k], hi, lo);  // yellow to green
      for (int k = 0; k < 4; ++k) put(lo, hi, v[k]);  // green to cyan
      for (int k = 4; k > 0; --k) put(lo, v[k], hi);  // cyan to blue
    }
    // 248..255 stay black.
  }
};

const Table& table() {
  // Built on the first call only, then shared by all lookups.
  static const Table t;
  return t;
}

}  // namespace

// Masking wraps out-of-range indices: -1 reads entry 255, 256 reads entry 0.
std::array<uint8_t, 3> vga6(int index) { return table().c[index & 255]; }

Rgb vga(int index) {
  const auto v = vga6(index);
  // Rounds x*255/63 to nearest: 21 gives 5386/63, which is 85.
  auto conv = [](uint8_t x) { return static_cast<uint8_t>((x * 255 + 31) / 63); };
  return {conv(v[0]), conv(v[1]), conv(v[2])};
}

int vga_canonical(int index) {
  // Compares the 8-bit colours, so distinct 6-bit entries that round alike also count as equal.
  for (int i = 0; i < 256; ++i)
    if (vga(i) == vga(index)) return i;
  return index;
}

}  // namespace assetgen
