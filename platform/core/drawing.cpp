// The screen image and drawing into it: images, clear, pixels, pictures 1:1
// and stretched, with clipping at every edge.
#include <algorithm>
#include <cmath>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/core_internal.h"
#include "platform/core/errors.h"

namespace valkore {

using core::state;

Num create_image(Num width, Num height, const Loc loc) try {
  statement(loc);
  Image img;
  img.width = static_cast<int>(std::clamp<int64_t>(to_int(width), 0, 1 << 14));
  img.height = static_cast<int>(std::clamp<int64_t>(to_int(height), 0, 1 << 14));
  img.pixels.assign(static_cast<size_t>(img.width) * img.height, 0);
  return core::add_image(std::move(img));
} catch (const std::bad_alloc&) {
  critical_error(kMemImage);
}

void set_screen_image(Num handle, const Loc loc) {
  statement(loc);
  if (!core::image(handle)) return raise_error(kErrInvalidHandle, loc);
  state().screen_handle = static_cast<int>(to_int(handle));
}

void clear_screen(Num color, const Loc loc) {
  statement(loc);
  if (Image* s = core::screen())
    std::fill(s->pixels.begin(), s->pixels.end(), static_cast<uint8_t>(to_int(color)));
  state().text.row = 1;
  state().text.column = 1;
}

void set_pixel(Num x, Num y, Num color, const Loc loc) {
  statement(loc);
  Image* s = core::screen();
  if (!s) return;
  const int64_t px = to_int(x), py = to_int(y);
  if (px < 0 || py < 0 || px >= s->width || py >= s->height) return;
  s->pixels[static_cast<size_t>(py) * s->width + static_cast<size_t>(px)] =
      static_cast<uint8_t>(to_int(color));
}

void set_transparent_color(Num handle, Num index, const Loc loc) {
  statement(loc);
  Image* img = core::image(handle);
  if (!img) return raise_error(kErrInvalidHandle, loc);
  // An index outside 0..255 matches no pixel: nothing is then transparent.
  img->transparent = static_cast<int>(std::clamp<int64_t>(to_int(index), -1, 256));
}

namespace {

// Copies the pixels that are not `key`. Sixteen at a time without a branch
// on each pixel: a picture's keyed pixels come and go at random along a row.
void copy_keyed(const uint8_t* src, uint8_t* dst, size_t n, uint8_t key) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i keys = _mm_set1_epi8(static_cast<char>(key));
  for (; i + 16 <= n; i += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i keyed = _mm_cmpeq_epi8(s, keys);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_and_si128(keyed, d), _mm_andnot_si128(keyed, s)));
  }
#endif
  for (; i < n; ++i)
    if (src[i] != key) dst[i] = src[i];
}

}  // namespace

void draw_image(Num handle, Num x, Num y, const Loc loc) {
  statement(loc);
  const Image* img = core::image(handle);
  if (!img) return raise_error(kErrInvalidHandle, loc);
  Image* s = core::screen();
  if (!s || s == img) return;
  const int64_t left = to_int(x), top = to_int(y);
  const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + img->width, s->width);
  const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(top + img->height, s->height);
  if (x0 >= x1 || y0 >= y1) return;
  const int key = img->transparent;
  const size_t n = static_cast<size_t>(x1 - x0);
  for (int64_t dy = y0; dy < y1; ++dy) {
    const uint8_t* src =
        &img->pixels[static_cast<size_t>(dy - top) * img->width + static_cast<size_t>(x0 - left)];
    uint8_t* dst = &s->pixels[static_cast<size_t>(dy) * s->width + static_cast<size_t>(x0)];
    if (key < 0 || key > 255) {
      std::copy_n(src, n, dst);
    } else {
      copy_keyed(src, dst, n, static_cast<uint8_t>(key));
    }
  }
}

namespace core {

// Nearest-neighbour sampling along one axis. The source span, pixel centres
// 0 .. src_len-1, is widened by 0.499999 at both ends to
// [a, b] = [-0.499999, src_len - 1 + 0.499999], and the dest_len destination
// pixels sample it in equal steps from a to b, both ends included:
//   s(k) = a + k * (b - a) / (dest_len - 1)     (s(0) = a when dest_len is 1)
//   source index = floor(s(k) + 0.5), kept within 0 .. src_len-1.
// The 0.499999 keeps the end samples off an exact half, so a stretch gives
// the end pixels their share and a shrink always keeps both end pixels. The
// formula is evaluated exactly, in millionths: the middle sample of an even
// source sits exactly on a half and goes to the right-hand pixel.
int stretch_source_index(int64_t k, int src_len, int64_t dest_len) {
  using Wide = __int128;
  constexpr int64_t kUnit = 1000000, kWiden = 499999;  // 0.499999 in millionths
  if (src_len <= 1 || k <= 0) return 0;
  const int64_t steps = dest_len > 1 ? dest_len - 1 : 1;
  const int64_t span = (src_len - 1) * kUnit + 2 * kWiden;  // b - a
  // floor(s + 0.5) with s = (-kWiden * steps + k * span) / (kUnit * steps)
  const Wide num = Wide(kUnit / 2 - kWiden) * steps + Wide(k) * span;
  const Wide i = num / (Wide(kUnit) * steps);  // num > 0: division is floor
  return static_cast<int>(std::min<Wide>(i, src_len - 1));
}

}  // namespace core

void draw_image(Num handle, Num x1, Num y1, Num x2, Num y2, const Loc loc) {
  statement(loc);
  const Image* img = core::image(handle);
  if (!img) return raise_error(kErrInvalidHandle, loc);
  Image* s = core::screen();
  if (!s || s == img || img->width == 0 || img->height == 0) return;
  // Corners inclusive, in either order.
  int64_t left = to_int(x1), right = to_int(x2), top = to_int(y1), bottom = to_int(y2);
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const int64_t x0 = std::max<int64_t>(left, 0), xe = std::min<int64_t>(right + 1, s->width);
  const int64_t y0 = std::max<int64_t>(top, 0), ye = std::min<int64_t>(bottom + 1, s->height);
  if (x0 >= xe || y0 >= ye) return;
  // Only the visible columns are sampled; the rectangle itself may be far
  // larger than the screen. The column table is kept between calls.
  const int64_t dest_w = right - left + 1, dest_h = bottom - top + 1;
  static std::vector<int> cols;
  const int n = static_cast<int>(xe - x0);
  if (cols.size() < static_cast<size_t>(n)) cols.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    cols[static_cast<size_t>(i)] = core::stretch_source_index(x0 + i - left, img->width, dest_w);
  const int key = img->transparent;
  for (int64_t dy = y0; dy < ye; ++dy) {
    const int sy = core::stretch_source_index(dy - top, img->height, dest_h);
    const uint8_t* src = &img->pixels[static_cast<size_t>(sy) * img->width];
    uint8_t* dst = &s->pixels[static_cast<size_t>(dy) * s->width + static_cast<size_t>(x0)];
    for (int i = 0; i < n; ++i) {
      const uint8_t p = src[cols[static_cast<size_t>(i)]];
      if (p != key) dst[i] = p;
    }
  }
}

}  // namespace valkore
