// Picture files cut short at every length, and GIF images the decoder
// cannot make: loading never hangs and never crashes. A PNG cut anywhere
// cannot be read (-1, no box); a GIF cut short is refused or decoded into a
// well-formed picture (one whose first image is whole loads).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/headless_host.h"
#include "platform/platform.h"
#include "tests/robustness/robustness_support.h"
#include "tests/support/pictures.h"

namespace valkore::testing {
namespace {

namespace fs = std::filesystem;

class CutPictures : public ::testing::Test {
 protected:
  void SetUp() override { start_headless(host_); }
  // The whole file, then every shorter cut of it loaded in turn; the
  // handles of the cuts that loaded.
  std::vector<int> load_every_cut(const fs::path& whole, const fs::path& cut) {
    const std::string bytes = read_file(whole);
    EXPECT_LT(load_picture(whole.string()), -1);
    std::vector<int> loaded;
    for (size_t n = 0; n < bytes.size(); ++n) {
      write_file(cut, bytes.substr(0, n));
      const Num h = load_picture(cut.string());
      if (h != -1) loaded.push_back(static_cast<int>(h));
    }
    EXPECT_TRUE(host_.boxes().empty());
    return loaded;
  }

  Watchdog watchdog_{120};
  TempFolder dir_;
  HeadlessHost host_;
};

const std::vector<Rgb> kColors = {{0, 0, 0}, {255, 85, 85}, {170, 170, 170}, {1, 2, 3}};

std::vector<uint8_t> pattern(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i % 4);
  return px;
}

TEST_F(CutPictures, APngCutAnywhereCannotBeRead) {
  const fs::path keyed = dir_.path() / "keyed.png", rgba = dir_.path() / "rgba.png";
  write_palette_png(keyed.string(), 12, 10, kColors, pattern(12, 10), 3);
  write_rgba_png(rgba.string(), 4, 3, std::vector<uint32_t>(12, 0x80FF8040));
  EXPECT_TRUE(load_every_cut(keyed, dir_.path() / "cut.png").empty());
  EXPECT_TRUE(load_every_cut(rgba, dir_.path() / "cut.png").empty());
}

TEST_F(CutPictures, AGifCutShortIsRefusedOrWellFormed) {
  const fs::path gif = dir_.path() / "keyed.gif";
  write_gif(gif.string(), 30, 20, kColors, pattern(30, 20), 3);
  const std::vector<int> loaded = load_every_cut(gif, dir_.path() / "cut.gif");
  // Only the trailer missing: the image itself is whole and loads.
  ASSERT_FALSE(loaded.empty());
  for (int h : loaded) {
    const Image* img = picture(h);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width, 30);
    EXPECT_EQ(img->height, 20);
    EXPECT_EQ(img->pixels.size(), 600u);
  }
}

// A GIF of a logical screen and one image descriptor of the given size,
// with a few bytes of image data whose codes start at `code_size` bits.
std::string gif_with_image(int screen_w, int screen_h, int w, int h, int code_size = 8) {
  auto le16 = [](int v) { return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8 & 255)}; };
  std::string b =
      "GIF89a" + le16(screen_w) + le16(screen_h) + std::string("\xf7\0\0", 3) + std::string(768, '\0');
  b += "," + le16(0) + le16(0) + le16(w) + le16(h) + std::string(1, '\0');
  b += std::string(1, static_cast<char>(code_size)) + std::string("\x02\x00\x01\x00;", 5);
  return b;
}

// The GIF decoder writes through a picture it could not make, and never
// ends an image whose codes start wider than 12 bits: such a file cannot be
// read. Nor can a picture wider or taller than 512, more than the game
// could ever show.
TEST_F(CutPictures, AGifWhoseImageCannotBeMadeCannotBeRead) {
  struct Case {
    const char* name;
    int screen_w, screen_h, w, h, code_size;
    bool loads;
  };
  const Case cases[] = {
      {"no height (found by fuzzing)", 6, 5, 8448, 0, 8, false},
      {"no width", 6, 5, 0, 5, 8, false},
      {"16384 wide", 16384, 1, 16384, 1, 8, false},
      {"65535 square", 6, 5, 65535, 65535, 8, false},
      {"codes from 13 bits", 6, 5, 6, 5, 13, false},
      {"513 wide", 513, 1, 513, 1, 8, false},
      {"513 tall", 1, 513, 1, 513, 8, false},
      {"on a screen 513 wide", 513, 5, 6, 5, 8, false},
      {"on a screen 513 tall", 6, 513, 6, 5, 8, false},
      {"4096 square", 4096, 4096, 4096, 4096, 8, false},
      {"512 wide", 512, 1, 512, 1, 8, true},
      {"512 tall", 1, 512, 1, 512, 8, true},
      {"512 square", 512, 512, 512, 512, 8, true},
      {"larger than its screen", 6, 5, 7, 6, 8, true},
      {"codes from 12 bits", 6, 5, 6, 5, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir_.path() / "image.gif", gif_with_image(c.screen_w, c.screen_h, c.w, c.h, c.code_size));
    const Num h = load_picture((dir_.path() / "image.gif").string());
    if (c.loads) {
      ASSERT_LT(h, -1);
      EXPECT_EQ(picture(static_cast<int>(h))->width, c.w);
    } else {
      EXPECT_EQ(h, -1);
    }
  }
  EXPECT_TRUE(host_.boxes().empty());
}

// Inputs the fuzzing found that once hung the loading; each must load as -1
// at once (a hang is caught by the watchdog).
TEST_F(CutPictures, KeptFuzzInputsCannotBeRead) {
  const std::vector<std::string> inputs = {
      // A GIF that ends inside an extension before any image.
      std::string("GIF89a\x06\x00\x05\x00\x00\x00\x00\x00\x00\x00!\x1a\x0a\x00\x00\x00\x0dIDR"
                  "\xff\xff\xff\xff\xff\xaf\x00",
                  33),
      // A tall interlaced GIF whose codes start at 56 bits.
      std::string("GIF89a\x06G\x0d\x0a*\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00=\x00\x00\x00,"
                  "\xef\x00\x00\x00\x06\x00\x07IF89a\x06G\x0d\x0a*\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                  "\x00\x00\x00=\x00\x00\x00,\xef\x00\x00\x00\x06\x00\x07\x00\x00\x08$\x00\x01\x04\x10"
                  "\x30\x00@\x00\x01\x03\x00\x04\x10\x30\x00@\x00\x01\x03\x00\xff\x10!\x00@\x00\x01\x03"
                  "\x00\x04\x10\x30\x00\x00\x08$\x00\x01\x04\x10\x30\x00@\x00\x01\x03\x00\x04\x10\x30"
                  "\x00@\x00\x01\x03\x00\xff\x10!\x00@\x00\x01\x03\x00\x04\x10\x30\x00@\x80\x80\x00;",
                  147),
  };
  for (const std::string& bytes : inputs) {
    write_file(dir_.path() / "kept", bytes);
    EXPECT_EQ(load_picture((dir_.path() / "kept").string()), -1);
  }
  EXPECT_TRUE(host_.boxes().empty());
}

}  // namespace
}  // namespace valkore::testing
