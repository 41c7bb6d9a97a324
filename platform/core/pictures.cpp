// Pictures: decoding a PNG or GIF file with SDL_image and matching its
// colours to the screen palette.
#include <SDL/SDL.h>
#include <SDL/SDL_image.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <unordered_map>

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

namespace {

// SDL_image's PNG and GIF readers do not notice the end of a file cut short:
// libpng then reads the same stale bytes again and again, and the GIF reader
// waits for the end of an extension forever; neither returns. So a PNG file
// is decoded only when its chunks run whole up to IEND, and a GIF file only
// when its blocks run whole up to the end of its first image; a file cut
// short before that cannot be read. The GIF reader also writes through a
// picture it could not make, and never ends an image whose codes start wider
// than 12 bits: a first image of no width or height, 16384 or more pixels
// wide (more than an SDL surface takes), or with a code size above 12 cannot
// be read either. Other files go to the decoder as they are.
bool png_cut_short(const std::string& b) {
  size_t pos = 8;
  while (b.size() - pos >= 12) {
    uint64_t length = 0;
    for (int k = 0; k < 4; ++k) length = length << 8 | static_cast<uint8_t>(b[pos + static_cast<size_t>(k)]);
    if (length > b.size() - pos - 12) return true;
    if (b.compare(pos + 4, 4, "IEND") == 0) return false;
    pos += 12 + static_cast<size_t>(length);
  }
  return true;
}

bool gif_unreadable(const std::string& b) {
  auto byte = [&](size_t at) { return static_cast<uint8_t>(b[at]); };
  // Sub-blocks from `pos` up to and including the empty one; false when the
  // file ends first.
  auto skip_sub_blocks = [&](size_t& pos) {
    while (pos < b.size()) {
      const size_t n = byte(pos);
      pos += 1 + n;
      if (n == 0) return true;
    }
    return false;
  };
  if (b.size() < 13) return true;
  size_t pos = 13;
  if (byte(10) & 0x80) pos += 3u << ((byte(10) & 7) + 1);  // the global colour table
  while (pos < b.size()) {
    const uint8_t c = byte(pos++);
    if (c == ';') return false;  // no image: the decoder says so itself
    if (c == '!') {
      ++pos;  // the extension's label
      if (!skip_sub_blocks(pos)) return true;
    } else if (c == ',') {
      if (b.size() - pos < 10) return true;
      const int width = byte(pos + 4) | byte(pos + 5) << 8, height = byte(pos + 6) | byte(pos + 7) << 8;
      if (width == 0 || height == 0 || width >= 16384) return true;
      const uint8_t flags = byte(pos + 8);
      pos += 9;
      if (flags & 0x80) pos += 3u << ((flags & 7) + 1);  // a local colour table
      // Codes are at most 12 bits wide: a larger starting size sends the
      // reader round the image for good.
      if (pos >= b.size() || byte(pos) > 12) return true;
      ++pos;
      return !skip_sub_blocks(pos);
    }
    // Any other byte is skipped, as the decoder skips it.
  }
  return true;
}

bool unreadable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0) return png_cut_short(bytes);
  if (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0) return gif_unreadable(bytes);
  return false;
}

}  // namespace
}  // namespace core

// A picture too large for the memory left is the critical error.
Num load_picture(const std::string& path, const Loc loc) try {
  statement(loc);
  if (core::unreadable(path)) return -1;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) return -1;
  // 32-bit ARGB; the colour-keyed pixels of a palette picture come out with
  // alpha 0.
  SDL_PixelFormat fmt{};
  fmt.BitsPerPixel = 32;
  fmt.BytesPerPixel = 4;
  fmt.Rmask = 0x00FF0000;
  fmt.Gmask = 0x0000FF00;
  fmt.Bmask = 0x000000FF;
  fmt.Amask = 0xFF000000;
  fmt.Rshift = 16;
  fmt.Gshift = 8;
  fmt.Bshift = 0;
  fmt.Ashift = 24;
  fmt.alpha = 255;
  SDL_Surface* argb = SDL_ConvertSurface(loaded, &fmt, SDL_SWSURFACE);
  SDL_FreeSurface(loaded);
  if (!argb) return -1;
  std::vector<uint32_t> pixels(static_cast<size_t>(argb->w) * argb->h);
  SDL_LockSurface(argb);
  for (int y = 0; y < argb->h; ++y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
    std::copy(row, row + argb->w, pixels.begin() + static_cast<ptrdiff_t>(y) * argb->w);
  }
  SDL_UnlockSurface(argb);
  const int w = argb->w, h = argb->h;
  SDL_FreeSurface(argb);
  return core::add_image(core::image_from_argb(w, h, pixels.data(), vga_palette()));
} catch (const std::bad_alloc&) {
  critical_error(kMemPicture);
}

}  // namespace valkore
