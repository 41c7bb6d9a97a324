// Palette matching of decoded pixels on any input: two bytes of width, then
// 0xAARRGGBB words, row by row (a short last row is dropped).
//
// Properties, checked against a plain search of the palette: without a
// transparent pixel there is no transparent index and every pixel takes its
// nearest entry; with one, the transparent index is the entry the opaque
// pixels' first match used least (the highest on ties), every transparent
// pixel takes it, and every opaque pixel takes its nearest entry other than
// that one.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/inspect.h"
#include "platform/host.h"
#include "tests/fuzz/fuzz_support.h"

using namespace valkore;

namespace {

int distance(const Rgb& p, uint32_t c) {
  return std::abs(p.r - int((c >> 16) & 255)) + std::abs(p.g - int((c >> 8) & 255)) +
         std::abs(p.b - int(c & 255));
}

// The lowest entry at the smallest distance, leaving out `excluded`.
int nearest(const Palette& pal, uint32_t c, int excluded) {
  int best = -1;
  for (int i = 0; i < 256; ++i) {
    if (i == excluded) continue;
    if (best < 0 || distance(pal[size_t(i)], c) < distance(pal[size_t(best)], c)) best = i;
  }
  return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int width = 1 + (data[0] | (data[1] << 8)) % 64;
  const size_t words = (size - 2) / 4;
  const int height = static_cast<int>(words / static_cast<size_t>(width));
  if (height == 0) return 0;
  const size_t n = static_cast<size_t>(width) * height;
  std::vector<uint32_t> argb(n);
  std::memcpy(argb.data(), data + 2, n * 4);

  const Palette& pal = vga_palette();
  const Image img = core::image_from_argb(width, height, argb.data(), pal);
  FUZZ_CHECK(img.width == width && img.height == height && img.pixels.size() == n);

  std::array<size_t, 256> uses{};
  bool any_transparent = false;
  for (uint32_t c : argb) {
    if ((c >> 24) == 0)
      any_transparent = true;
    else
      ++uses[size_t(nearest(pal, c, -1))];
  }
  int t = -1;
  if (any_transparent) {
    t = 255;
    for (int i = 254; i >= 0; --i)
      if (uses[size_t(i)] < uses[size_t(t)]) t = i;
  }
  FUZZ_CHECK(img.transparent == t);
  for (size_t i = 0; i < n; ++i) {
    if ((argb[i] >> 24) == 0) {
      FUZZ_CHECK(img.pixels[i] == t);
    } else {
      FUZZ_CHECK(img.pixels[i] == nearest(pal, argb[i], t));
    }
  }
  return 0;
}
