// Pictures: a file decoded by the codec, its colours matched to the screen
// palette.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string>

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

namespace {

// A search of the palette by cells of the colour cube, 8 by 8 by 8 values
// each, that finds what a search of every entry finds, ties included. A
// cell lists, in index order, the entries that can be the nearest to some
// colour in it: no entry is farther from any colour of the cell than the
// smallest distance from an entry to the cell's farthest corner, so an entry
// nearer the cell than that cannot be ruled out, and one farther never wins.
// A cell's list is made when a colour of it first comes: a picture of a few
// colours makes a few lists, one of a million colours at most 32768 (of 3.5
// entries on average for the VGA palette).
class PaletteSearch {
 public:
  PaletteSearch(const Palette& palette, int excluded) : palette_(palette), excluded_(excluded) {}

  bool is_for(const Palette& palette) const { return palette == palette_; }

  uint8_t nearest(uint32_t rgb) {
    const uint32_t cell = (rgb >> 19 & 31) << 10 | (rgb >> 11 & 31) << 5 | (rgb >> 3 & 31);
    if (count_[cell] == 0) make(cell);
    const Rgb c{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    const uint8_t* list = entries_.data() + first_[cell];
    uint8_t best = list[0];
    int best_d = distance(best, c);
    for (size_t k = 1; k < count_[cell]; ++k) {
      const int d = distance(list[k], c);
      if (d < best_d) {  // strict: the lowest index wins a tie
        best = list[k];
        best_d = d;
      }
    }
    return best;
  }

 private:
  static constexpr size_t kCells = 32 * 32 * 32;

  int distance(uint8_t i, Rgb c) const {
    const Rgb& p = palette_[i];
    return std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b);
  }

  void make(uint32_t cell) {
    const int lo[3] = {int(cell >> 10) * 8, int(cell >> 5 & 31) * 8, int(cell & 31) * 8};
    std::array<int, 256> nearest_point{}, farthest_point{};
    int bound = std::numeric_limits<int>::max();
    for (int i = 0; i < 256; ++i) {
      if (i == excluded_) continue;
      const Rgb& p = palette_[static_cast<size_t>(i)];
      const int v[3] = {p.r, p.g, p.b};
      int near = 0, far = 0;
      for (int k = 0; k < 3; ++k) {
        const int hi = lo[k] + 7;
        near += std::max({0, lo[k] - v[k], v[k] - hi});
        far += std::max(v[k] - lo[k], hi - v[k]);
      }
      nearest_point[static_cast<size_t>(i)] = near;
      farthest_point[static_cast<size_t>(i)] = far;
      bound = std::min(bound, far);
    }
    first_[cell] = static_cast<uint32_t>(entries_.size());
    for (int i = 0; i < 256; ++i)
      if (i != excluded_ && nearest_point[static_cast<size_t>(i)] <= bound)
        entries_.push_back(static_cast<uint8_t>(i));
    count_[cell] = static_cast<uint16_t>(entries_.size() - first_[cell]);
  }

  const Palette palette_;
  const int excluded_;
  std::vector<uint32_t> first_ = std::vector<uint32_t>(kCells);  // where a cell's list starts in entries_
  std::vector<uint16_t> count_ = std::vector<uint16_t>(kCells);  // its length; 0: not made yet
  std::vector<uint8_t> entries_;
};

// The search without an excluded entry depends on the palette alone: its
// lists are kept from one picture to the next.
PaletteSearch& search_of(const Palette& palette) {
  thread_local std::optional<PaletteSearch> kept;
  if (!kept || !kept->is_for(palette)) kept.emplace(palette, -1);
  return *kept;
}

}  // namespace

Image image_from_argb(int width, int height, const uint32_t* argb, const Palette& palette) {
  Image img;
  img.width = width;
  img.height = height;
  const size_t n = static_cast<size_t>(width) * height;
  img.pixels.assign(n, 0);
  auto opaque = [&](size_t i) { return (argb[i] >> 24) != 0; };

  PaletteSearch& search = search_of(palette);
  uint32_t last = ~0u;  // no colour yet: a colour has 24 bits
  uint8_t last_index = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!opaque(i)) continue;
    const uint32_t rgb = argb[i] & 0xFFFFFFu;
    if (rgb != last) {
      last = rgb;
      last_index = search.nearest(rgb);
    }
    img.pixels[i] = last_index;
  }
  std::array<size_t, 256> uses{};
  bool any_transparent = false;
  for (size_t i = 0; i < n; ++i) {
    if (!opaque(i))
      any_transparent = true;
    else
      ++uses[img.pixels[i]];
  }
  if (!any_transparent) return img;  // no transparent index

  // The transparent pixels take the index the opaque ones use least (the
  // highest on ties); the opaque ones that matched it are matched again
  // without it, so that none of them turns transparent (the others keep
  // their entry, which was nearer than it or lower on a tie).
  int t = 255;
  for (int i = 254; i >= 0; --i)
    if (uses[static_cast<size_t>(i)] < uses[static_cast<size_t>(t)]) t = i;
  if (uses[static_cast<size_t>(t)] > 0) {
    PaletteSearch without(palette, t);
    for (size_t i = 0; i < n; ++i)
      if (opaque(i) && img.pixels[i] == t) img.pixels[i] = without.nearest(argb[i] & 0xFFFFFFu);
  }
  for (size_t i = 0; i < n; ++i)
    if (!opaque(i)) img.pixels[i] = static_cast<uint8_t>(t);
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
