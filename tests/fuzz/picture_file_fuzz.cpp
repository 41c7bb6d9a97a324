// Picture loading on any PNG or GIF bytes: the file decoded, converted and
// matched to the palette by load_picture, then drawn 1:1 and stretched across and past
// every edge of the screen.
//
// Properties: no error box at loading (a file that cannot be read gives -1);
// a loaded picture is well formed; drawing it raises nothing.
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/headless/headless_host.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz_support.h"

using namespace valkore;

namespace {

enum class Kind { png, gif };

// The pixels the file says its picture has: the IHDR size of a PNG, the
// first image descriptor's size of a GIF (0 when there is none).
uint64_t declared_pixels(const uint8_t* d, size_t n, Kind kind) {
  auto be32 = [&](size_t at) { return uint64_t(d[at]) << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3]; };
  auto le16 = [&](size_t at) { return uint64_t(d[at] | d[at + 1] << 8); };
  if (kind == Kind::png) return n >= 24 ? be32(16) * be32(20) : 0;
  if (n < 13) return 0;
  size_t pos = 13;
  if (d[10] & 0x80) pos += 3u << ((d[10] & 7) + 1);
  while (pos < n) {
    const uint8_t c = d[pos++];
    if (c == ',') return pos + 8 <= n ? le16(pos + 4) * le16(pos + 6) : 0;
    if (c == '!') {
      ++pos;
      while (pos < n && d[pos] != 0) pos += 1 + d[pos];
      ++pos;
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The game's pictures are PNG and GIF files: the loader refuses any other
  // kind unread, so no other decoder is tried.
  Kind kind;
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
    kind = Kind::png;
  else if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0)
    kind = Kind::gif;
  else
    return 0;
  // A picture of millions of pixels takes a second to decode by its size
  // alone, whatever the fuzzing did to it: left out.
  if (declared_pixels(data, size, kind) > (1u << 22)) return 0;
  // No extension: the decoder is chosen by the file's own signature.
  static const std::filesystem::path file = fuzz::scratch_dir() / "picture";
  fuzz::write_input(file, data, size);

  HeadlessHost host;
  start_headless(host);
  const Num h = load_picture(file.string());
  FUZZ_CHECK(host.boxes().empty());
  if (h == -1) return 0;
  FUZZ_CHECK(h < -1);
  const Image* img = picture(static_cast<int>(h));
  FUZZ_CHECK(img != nullptr);
  FUZZ_CHECK(img->width > 0 && img->height > 0);
  FUZZ_CHECK(img->pixels.size() == static_cast<size_t>(img->width) * img->height);
  FUZZ_CHECK(img->transparent >= -1 && img->transparent <= 255);

  const double w = img->width, ht = img->height;
  for (int pass = 0; pass < 2; ++pass) {
    draw_image(h, 0, 0);
    draw_image(h, -w / 2, -ht / 2);
    draw_image(h, 320 - w / 2, 300 - ht / 2);
    draw_image(h, 0, 0, 319, 299);
    draw_image(h, 10, 10, 10, 10);
    draw_image(h, 319, 299, -5, -7);
    draw_image(h, -1000, -1000, 2000, 2000);
    set_transparent_color(h, 0);
  }
  FUZZ_CHECK(host.boxes().empty());
  return 0;
}
