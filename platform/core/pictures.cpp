// Pictures: a file decoded by the codec, its colours matched to the screen
// palette.
#include <array>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/codec/codec.h"
#include "platform/core/core_internal.h"
#include "platform/core/errors.h"

namespace valkore {
namespace core {

int nearest_palette_index(const Palette& palette, Rgb c, int excluded) {
  int best = -1, best_d = 0;
  for (int i = 0; i < 256; ++i) {
    if (i == excluded) continue;
    const Rgb& p = palette[static_cast<size_t>(i)];
    const int d = std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b);
    if (best < 0 || d < best_d) {  // strict: the lowest index wins a tie
      best = i;
      best_d = d;
    }
  }
  return best;
}

Image image_from_argb(int width, int height, const uint32_t* argb, const Palette& palette) {
  Image img;
  img.width = width;
  img.height = height;
  const size_t n = static_cast<size_t>(width) * height;
  img.pixels.assign(n, 0);

  auto rgb = [](uint32_t p) { return Rgb{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)}; };
  auto match_all = [&](int excluded) {
    std::unordered_map<uint32_t, uint8_t> cache;
    for (size_t i = 0; i < n; ++i) {
      if ((argb[i] >> 24) == 0) continue;
      const uint32_t key = argb[i] & 0xFFFFFFu;
      auto it = cache.find(key);
      if (it == cache.end())
        it = cache.emplace(key, static_cast<uint8_t>(nearest_palette_index(palette, rgb(key), excluded)))
                 .first;
      img.pixels[i] = it->second;
    }
  };

  match_all(-1);
  std::array<size_t, 256> uses{};
  bool any_transparent = false;
  for (size_t i = 0; i < n; ++i) {
    if ((argb[i] >> 24) == 0)
      any_transparent = true;
    else
      ++uses[img.pixels[i]];
  }
  if (!any_transparent) return img;  // no transparent index

  // The transparent pixels take the index the opaque ones use least (the
  // highest on ties); the opaque ones are matched again without it, so that
  // none of them turns transparent.
  int t = 255;
  for (int i = 254; i >= 0; --i)
    if (uses[static_cast<size_t>(i)] < uses[static_cast<size_t>(t)]) t = i;
  if (uses[static_cast<size_t>(t)] > 0) match_all(t);
  for (size_t i = 0; i < n; ++i)
    if ((argb[i] >> 24) == 0) img.pixels[i] = static_cast<uint8_t>(t);
  img.transparent = t;
  return img;
}

}  // namespace core

// A picture too large for the memory left is the critical error.
Num load_picture(const std::string& path, const Loc loc) try {
  statement(loc);
  const std::optional<codec::Picture> decoded = codec::decode_picture(path);
  if (!decoded) return -1;
  return core::add_image(
      core::image_from_argb(decoded->width, decoded->height, decoded->argb.data(), vga_palette()));
} catch (const std::bad_alloc&) {
  critical_error(kMemPicture);
}

}  // namespace valkore
