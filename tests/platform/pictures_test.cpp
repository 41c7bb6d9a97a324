// The palette, colour matching and the loading of pictures.
#include "tests/support/pictures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/core/errors.h"
#include "platform/core/inspect.h"
#include "tests/platform/fake_host.h"
#include "tests/support/files.h"

namespace valkore {
namespace {

using testing::FakeHost;

// Each index is compared as an 8-bit colour; indices 248 and 255 are black, which the matching
// tests below depend on.
TEST(Palette, DefaultVgaEntries) {
  // 8-bit values of the VGA default palette, one or more from every block.
  const struct {
    int index;
    Rgb rgb;
  } cases[] = {
      {0, {0, 0, 0}},      {1, {0, 0, 170}},     {6, {170, 85, 0}},     {7, {170, 170, 170}},
      {8, {85, 85, 85}},   {12, {255, 85, 85}},  {15, {255, 255, 255}}, {16, {0, 0, 0}},
      {17, {20, 20, 20}},  {23, {97, 97, 97}},   {31, {255, 255, 255}}, {32, {0, 0, 255}},
      {33, {65, 0, 255}},  {40, {255, 0, 0}},    {56, {125, 125, 255}}, {80, {182, 182, 255}},
      {104, {0, 0, 113}},  {130, {85, 57, 113}}, {176, {0, 0, 65}},     {200, {32, 32, 65}},
      {247, {45, 49, 65}}, {248, {0, 0, 0}},     {255, {0, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vga_palette()[static_cast<size_t>(c.index)], c.rgb) << "index " << c.index;
}

// Distance is the sum of absolute channel differences, and a tie keeps the lowest index; the third
// field is the index left out of the search, -1 leaving none out. Worked example: (0,45,200)
// against index 1 (0,0,170) is 0+45+30 = 75.
TEST(PaletteMatching, NearestByAbsoluteDifferencesLowestIndexOnTies) {
  const struct {
    Rgb color;
    int excluded;
    int index;
  } cases[] = {
      {{0, 0, 0}, -1, 0},         // black: 0, 16 and 248..255
      {{0, 0, 0}, 0, 16},         // ... without 0
      {{255, 255, 255}, -1, 15},  // white: 15 and 31
      {{254, 86, 84}, -1, 12},    // near, not exact
      {{0, 45, 200}, -1, 1},      // ties 1 and 55 at 75
      {{10, 210, 210}, -1, 51},   // ties 51 and 53
      {{15, 85, 80}, -1, 123},    // ties 123 and 125
      {{15, 110, 190}, -1, 3},    // ties 3, 54 and 124
      {{15, 110, 190}, 3, 54},
  };
  for (const auto& c : cases)
    EXPECT_EQ(core::nearest_palette_index(vga_palette(), c.color, c.excluded), c.index)
        << int(c.color.r) << "," << int(c.color.g) << "," << int(c.color.b);
}

TEST(PictureMatching, EveryPixelTakesTheNearestEntryOfTheWholePalette) {
  // Colours across the cube, every cell border among them, in the VGA
  // palette and in one of scattered colours with repeats; one picture
  // after the other, as loading does.
  std::vector<int> values;
  // Values 0, 7, ... 252 each with the value after it, plus 255: 75 values, so 75^3 = 421875
  // pixels.
  for (int v = 0; v < 256; v += 7) values.insert(values.end(), {v, v + 1});
  values.push_back(255);
  std::vector<uint32_t> px;
  for (int r : values)
    for (int g : values)
      for (int b : values) px.push_back(0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
  Palette scattered;
  // Every ninth entry (i % 9 == 8) copies the entry five before it, so the palette holds duplicate
  // colours that must resolve to the lower index.
  uint32_t x = 12345;
  for (size_t i = 0; i < 256; ++i) {
    x = x * 1103515245u + 12345u;
    scattered[i] = i % 9 == 8 ? scattered[i - 5] : Rgb{uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
  }
  // The VGA palette is matched again after the scattered one, so whatever one call keeps must not
  // change the next call's result.
  for (const Palette* palette : {&vga_palette(), static_cast<const Palette*>(&scattered), &vga_palette()}) {
    // All pixels form one row; every alpha is FF, so no pixel is transparent.
    const Image img = core::image_from_argb(static_cast<int>(px.size()), 1, px.data(), *palette);
    ASSERT_EQ(img.transparent, -1);
    int wrong = 0;
    for (size_t i = 0; i < px.size(); ++i) {
      const Rgb c{uint8_t(px[i] >> 16), uint8_t(px[i] >> 8), uint8_t(px[i])};
      // The comparison adds 0 or 1, counting the pixels whose index differs from a fresh nearest
      // match.
      wrong += img.pixels[i] != core::nearest_palette_index(*palette, c);
    }
    EXPECT_EQ(wrong, 0) << "of " << px.size();
  }
}

TEST(PictureMatching, NoTransparentPixelsMeansNoTransparentIndex) {
  // Exact VGA colours with full alpha: black, white, (255,85,85) and (0,0,170) match indices 0,
  // 15, 12 and 1.
  const uint32_t px[] = {0xFF000000, 0xFFFFFFFF, 0xFFFF5555, 0xFF0000AA};
  const Image img = core::image_from_argb(2, 2, px, vga_palette());
  EXPECT_EQ(img.transparent, -1);
  EXPECT_EQ(img.pixels, (std::vector<uint8_t>{0, 15, 12, 1}));
}

TEST(PictureMatching, TransparentPixelsTakeTheLeastUsedHighestIndex) {
  // In the VGA palette 248..255 repeat black and are never matched, so 255.
  const uint32_t px[] = {0x00123456, 0xFF000000, 0xFFFFFFFF, 0x00000000};
  const Image img = core::image_from_argb(2, 2, px, vga_palette());
  EXPECT_EQ(img.transparent, 255);
  EXPECT_EQ(img.pixels, (std::vector<uint8_t>{255, 0, 15, 255}));
}

TEST(PictureMatching, OpaquePixelsAreMatchedAgainWithoutTheTransparentIndex) {
  // A palette of 256 greys, every grey used twice except 10 and 20 (once
  // each): the transparent index is 20 (least used, highest on the tie) and
  // the grey-20 pixel moves to its next nearest, 19 (19 and 21 tie).
  Palette greys;
  // Each index i holds grey (i,i,i), so an opaque grey v matches index v exactly until an index is
  // taken for transparency.
  for (int i = 0; i < 256; ++i) greys[static_cast<size_t>(i)] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  std::vector<uint32_t> px;
  for (uint32_t v = 0; v < 256; ++v) {
    const uint32_t opaque = 0xFF000000u | v << 16 | v << 8 | v;
    px.push_back(opaque);
    // 254 greys appear twice and two once: 510 opaque pixels, then the transparent one and the pad
    // make 512, so w is 256.
    if (v != 10 && v != 20) px.push_back(opaque);
  }
  px.push_back(0x00FFFFFF);  // one transparent pixel
  px.push_back(0xFF000000);  // pad to 2 rows
  const int w = static_cast<int>(px.size() / 2);
  const Image img = core::image_from_argb(w, 2, px.data(), greys);
  EXPECT_EQ(img.transparent, 20);
  int uses20 = 0, uses19 = 0;
  // i + 2 stops before the transparent pixel and the pad; the three grey-19 uses are the two
  // grey-19 pixels and the moved grey-20 pixel.
  for (size_t i = 0; i + 2 < px.size(); ++i) {
    uses20 += img.pixels[i] == 20;
    uses19 += img.pixels[i] == 19;
  }
  EXPECT_EQ(uses20, 0);
  EXPECT_EQ(uses19, 3);
  // The transparent pixel sits at position 510, the second last.
  EXPECT_EQ(img.pixels[px.size() - 2], 20);
}

// Each test starts the core on a fresh screen and writes its files into a temporary folder held by
// dir_.
class LoadPicture : public ::testing::Test {
 protected:
  void SetUp() override { testing::start_with_screen(host_); }
  std::string path(const char* name) { return (dir_.path() / name).string(); }

  FakeHost host_;
  testing::TempFolder dir_;
};

TEST_F(LoadPicture, PalettePngWithAColourKey) {
  // File palette: 0 transparent, 1 red, 2 near white.
  testing::write_palette_png(path("key.png"), 3, 2, {{9, 9, 9}, {255, 0, 0}, {250, 250, 250}},
                             {0, 1, 2, 2, 1, 0}, 0);
  const Num h = load_picture(path("key.png"));
  // Loaded pictures get handles below -1; -1 itself means loading failed.
  ASSERT_LT(h, -1);
  const Image* img = picture(static_cast<int>(h));
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 3);
  EXPECT_EQ(img->height, 2);
  EXPECT_EQ(img->transparent, 255);
  // Red (255,0,0) matches VGA 40; (250,250,250) is 15 away from white, so it goes to 15 (lower
  // than 31); transparent pixels take 255.
  EXPECT_EQ(img->pixels, (std::vector<uint8_t>{255, 40, 15, 15, 40, 255}));
  EXPECT_TRUE(host_.boxes.empty());
}

TEST_F(LoadPicture, GifWithATransparentIndex) {
  // 30 by 20, so the codes need a clear code along the way. File colour 3 is
  // transparent; 1 is light red, 2 grey.
  std::vector<uint8_t> px(600);
  // Pixels cycle through file colours 1, 2, 3, so every third pixel is the transparent one in
  // t.gif.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i % 3 + 1);
  testing::write_gif(path("t.gif"), 30, 20, {{0, 0, 0}, {255, 85, 85}, {170, 170, 170}, {1, 2, 3}}, px, 3);
  testing::write_gif(path("o.gif"), 30, 20, {{0, 0, 0}, {255, 85, 85}, {170, 170, 170}, {1, 2, 3}}, px);
  const Image* t = picture(static_cast<int>(load_picture(path("t.gif"))));
  const Image* o = picture(static_cast<int>(load_picture(path("o.gif"))));
  ASSERT_TRUE(t && o);
  EXPECT_EQ(t->transparent, 255);
  EXPECT_EQ(o->transparent, -1);
  ASSERT_EQ(t->pixels.size(), 600u);
  for (size_t i = 0; i < 600; ++i) {
    // Light red (255,85,85) matches 12 and grey (170,170,170) matches 7.
    const uint8_t want[] = {12, 7, 255};
    ASSERT_EQ(t->pixels[i], want[i % 3]) << i;
    ASSERT_EQ(o->pixels[i], i % 3 == 2 ? 0 : want[i % 3]) << i;  // (1,2,3) is nearest to black
  }
}

TEST_F(LoadPicture, RgbaPngAndPlainPalettePng) {
  // An opaque (0,0,170) matches 1; the zero-alpha white is transparent and takes 255.
  testing::write_rgba_png(path("rgba.png"), 2, 1, {0xFF0000AA, 0x00FFFFFF});
  // No transparent index is passed, so every pixel is opaque; grey (85,85,85) matches VGA 8.
  testing::write_palette_png(path("plain.png"), 2, 1, {{0, 0, 0}, {85, 85, 85}}, {1, 0});
  const Image* rgba = picture(static_cast<int>(load_picture(path("rgba.png"))));
  const Image* plain = picture(static_cast<int>(load_picture(path("plain.png"))));
  ASSERT_TRUE(rgba && plain);
  EXPECT_EQ(rgba->pixels, (std::vector<uint8_t>{1, 255}));
  EXPECT_EQ(rgba->transparent, 255);
  EXPECT_EQ(plain->pixels, (std::vector<uint8_t>{8, 0}));
  EXPECT_EQ(plain->transparent, -1);
}

TEST_F(LoadPicture, HandlesAreDistinctAndBelowMinusOne) {
  testing::write_palette_png(path("a.png"), 1, 1, {{0, 0, 0}}, {0});
  const Num a = load_picture(path("a.png"));
  // Loading the same file twice gives two separate pictures, not a shared handle.
  const Num b = load_picture(path("a.png"));
  EXPECT_LT(a, -1);
  EXPECT_LT(b, -1);
  EXPECT_NE(a, b);
}

TEST_F(LoadPicture, UnreadableFileGivesMinusOneAndNoError) {
  std::FILE* f = std::fopen(path("junk.png").c_str(), "w");
  std::fputs("not a picture", f);
  std::fclose(f);
  // Neither a missing file nor a file that holds no picture raises an error box; both just return
  // -1.
  EXPECT_EQ(load_picture(path("missing.png")), -1);
  EXPECT_EQ(load_picture(path("junk.png")), -1);
  EXPECT_TRUE(host_.boxes.empty());
}

TEST_F(LoadPicture, UsingAnUnknownHandleIsInvalidHandle) {
  // The fake host answers yes by default, so each bad call shows its box and execution goes on to
  // the next call.
  const int line = __LINE__ + 1;
  draw_image(-1, 0, 0);
  draw_image(-1, 0, 0, 10, 10);
  set_transparent_color(-1, 0);
  // -57 was never handed out, and 3 is not in the range of picture handles, so both count as
  // unknown.
  draw_image(-57, 0, 0);
  draw_image(3, 0, 0);
  ASSERT_EQ(host_.boxes.size(), 5u);
  for (const auto& box : host_.boxes) {
    EXPECT_EQ(box.number, kErrInvalidHandle);
    EXPECT_EQ(box.description, "Invalid handle");
  }
  EXPECT_EQ(host_.boxes[0].line, line);
  EXPECT_EQ(host_.boxes[1].line, line + 1);
}

TEST_F(LoadPicture, SetTransparentColorChangesWhatDrawingSkips) {
  testing::write_palette_png(path("two.png"), 2, 1, {{0, 0, 0}, {255, 255, 255}}, {0, 1});
  const Num h = load_picture(path("two.png"));
  clear_screen(4);
  // The file has no transparent index, so black is drawn as index 0 over the background 4.
  draw_image(h, 0, 0);
  EXPECT_EQ(screen_image().at(0, 0), 0);
  // Once index 0 is marked transparent, drawing skips it and the background shows through, while
  // white (15) is still drawn.
  set_transparent_color(h, 0);
  clear_screen(4);
  draw_image(h, 0, 0);
  EXPECT_EQ(screen_image().at(0, 0), 4);
  EXPECT_EQ(screen_image().at(1, 0), 15);
}

}  // namespace
}  // namespace valkore
