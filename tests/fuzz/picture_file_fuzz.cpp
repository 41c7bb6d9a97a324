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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The game's pictures are PNG and GIF files: the loader refuses any other
  // kind unread, so no other decoder is tried. Every size is tried: one over
  // 512 by 512 is refused from its header, and none up to it takes long.
  const bool png = size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
  const bool gif = size >= 4 && std::memcmp(data, "GIF8", 4) == 0;
  if (!png && !gif) return 0;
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
