// The presentation's conversion against a plain reference: every surface
// pixel looked up on its own, 1:1 and doubled, with offsets and padded rows;
// only the changed rows written, and reported as bands.
#include "platform/core/screen_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace valkore {
namespace {

constexpr uint32_t kUntouched = 0xDEADBEEF;

struct Case {
  const char* name;
  int scale;
  int x, y;           // the picture's place on the surface
  int width, height;  // the picture
  int src_pitch;      // bytes from one picture row to the next
  int surface_w, surface_h, pitch_pixels;
};

// 1:1 in the window; doubled and centred in a full-screen mode; rows padded
// on both sides; widths that end inside a run of pixels; one narrower than a run.
const Case kCases[] = {
    {"window", 1, 0, 0, 320, 300, 320, 320, 300, 320},
    {"full_screen", 2, 192, 84, 320, 300, 320, 1024, 768, 1024},
    {"padded_rows", 2, 3, 1, 40, 12, 45, 90, 30, 96},
    {"odd_width_1to1", 1, 5, 2, 13, 9, 13, 24, 12, 27},
    {"odd_width_doubled", 2, 1, 3, 21, 7, 24, 46, 18, 50},
    {"narrower_than_a_run", 2, 0, 0, 5, 7, 5, 10, 14, 10},
};

class Convert : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const Case& c = GetParam();
    std::array<uint32_t, 256> pixels;
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x010203u * static_cast<uint32_t>(i) ^ 0x40000000u;
    colors_ = surface_colors(pixels);
    surface_.assign(static_cast<size_t>(c.pitch_pixels) * c.surface_h, kUntouched);
    picture_.assign(static_cast<size_t>(c.src_pitch) * c.height, 0);
    std::mt19937 random(7);
    for (uint8_t& p : picture_) p = static_cast<uint8_t>(random());
  }
  SurfaceTarget target() {
    const Case& c = GetParam();
    return {surface_.data(), static_cast<size_t>(c.pitch_pixels) * 4, c.x, c.y, c.scale};
  }
  int convert(const std::vector<uint8_t>* previous, std::vector<RowBand>* bands = nullptr) {
    const Case& c = GetParam();
    return convert_screen(picture_.data(), previous ? previous->data() : nullptr,
                          static_cast<size_t>(c.src_pitch), c.width, c.height, colors_, target(), bands);
  }
  // The surface as the reference makes it from `picture`: every pixel of
  // the picture's place looked up alone, the rest untouched.
  std::vector<uint32_t> reference(const std::vector<uint8_t>& picture) const {
    const Case& c = GetParam();
    std::vector<uint32_t> s(surface_.size(), kUntouched);
    for (int sy = 0; sy < c.height * c.scale; ++sy)
      for (int sx = 0; sx < c.width * c.scale; ++sx) {
        const uint8_t index = picture[static_cast<size_t>(sy / c.scale) * c.src_pitch + sx / c.scale];
        s[static_cast<size_t>(c.y + sy) * c.pitch_pixels + c.x + sx] = colors_.single[index];
      }
    return s;
  }
  void mark_row(int picture_row, uint32_t value) {
    const Case& c = GetParam();
    for (int sy = picture_row * c.scale; sy < (picture_row + 1) * c.scale; ++sy)
      for (int sx = 0; sx < c.width * c.scale; ++sx)
        surface_[static_cast<size_t>(c.y + sy) * c.pitch_pixels + c.x + sx] = value;
  }

  SurfaceColors colors_;
  std::vector<uint32_t> surface_;
  std::vector<uint8_t> picture_;
};

TEST_P(Convert, WholePictureWithoutAPreviousOne) {
  std::vector<RowBand> bands;
  EXPECT_EQ(convert(nullptr, &bands), GetParam().height);
  EXPECT_EQ(surface_, reference(picture_));
  EXPECT_EQ(bands, (std::vector<RowBand>{{0, GetParam().height}}));
}

TEST_P(Convert, OnlyTheChangedRowsAreWritten) {
  const Case& c = GetParam();
  convert(nullptr);
  const std::vector<uint8_t> before = picture_;
  // Changes at a row's first pixel, its last, inside it, and a whole row;
  // the padding between rows changes too but is no pixel of the picture.
  auto at = [&](int x, int y) -> uint8_t& { return picture_[static_cast<size_t>(y) * c.src_pitch + x]; };
  at(0, 1) ^= 1;
  at(c.width - 1, 2) ^= 2;
  at(c.width / 2, c.height - 1) ^= 3;
  for (int x = 0; x < c.width; ++x) at(x, 4) = static_cast<uint8_t>(x);
  for (int y = 0; y < c.height; ++y)
    for (int x = c.width; x < c.src_pitch; ++x) at(x, y) ^= 0x55;
  // A row that did not change is left as it is, whatever the surface holds.
  mark_row(3, 0x12345678);
  std::vector<uint32_t> want = reference(picture_);
  for (int sy = 3 * c.scale; sy < 4 * c.scale; ++sy)
    for (int sx = 0; sx < c.width * c.scale; ++sx)
      want[static_cast<size_t>(c.y + sy) * c.pitch_pixels + c.x + sx] = 0x12345678;

  std::vector<RowBand> bands{{-9, 1}};  // appended to, never merged with what was there
  EXPECT_EQ(convert(&before, &bands), 4);
  EXPECT_EQ(surface_, want);
  EXPECT_EQ(bands, (std::vector<RowBand>{{-9, 1}, {1, 2}, {4, 1}, {c.height - 1, 1}}));

  // The same picture again: nothing to write.
  bands.clear();
  const std::vector<uint8_t> now = picture_;
  EXPECT_EQ(convert(&now, &bands), 0);
  EXPECT_TRUE(bands.empty());
}

// A pixel that changes in each run of a row, and pixels that change back:
// within a changed row only the runs that differ are written again.
TEST_P(Convert, ChangedRowsWriteEveryPixelRight) {
  const Case& c = GetParam();
  convert(nullptr);
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    const std::vector<uint8_t> before = picture_;
    for (int k = 0; k < 40; ++k) {
      const size_t y = random() % c.height, x = random() % c.width;
      picture_[y * c.src_pitch + x] = static_cast<uint8_t>(random());
    }
    convert(&before);
    ASSERT_EQ(surface_, reference(picture_)) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Convert, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SurfaceColors, DoubledHoldsEachPixelTwice) {
  std::array<uint32_t, 256> pixels{};
  pixels[0] = 0xFF000000;
  pixels[255] = 0x00ABCDEF;
  const SurfaceColors c = surface_colors(pixels);
  EXPECT_EQ(c.single[255], 0x00ABCDEFu);
  EXPECT_EQ(c.doubled[0], 0xFF000000FF000000ull);
  EXPECT_EQ(c.doubled[255], 0x00ABCDEF00ABCDEFull);
}

}  // namespace
}  // namespace valkore
