// The screen image: pixels, 1:1 and stretched drawing, clipping, rounding.
#include <gtest/gtest.h>

#include "platform/core/inspect.h"
#include "tests/platform/fake_host.h"

namespace valkore {
namespace {

using testing::FakeHost;

class Drawing : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::start_with_screen(host_);
    clear_screen(200);
  }
  // A picture of the given palette indices, row by row.
  Num make_picture(int w, int h, std::vector<uint8_t> px, int transparent = -1) {
    Image img;
    img.width = w;
    img.height = h;
    img.transparent = transparent;
    img.pixels = std::move(px);
    return core::add_image(std::move(img));
  }
  int at(int x, int y) { return screen_image().at(x, y); }
  std::vector<int> row(int y, int x0, int x1) {
    std::vector<int> out;
    for (int x = x0; x <= x1; ++x) out.push_back(at(x, y));
    return out;
  }
  std::vector<int> column(int x, int y0, int y1) {
    std::vector<int> out;
    for (int y = y0; y <= y1; ++y) out.push_back(at(x, y));
    return out;
  }

  FakeHost host_;
};

TEST_F(Drawing, ScreenStartsBlackAndClearFills) {
  FakeHost fresh;
  testing::start_with_screen(fresh);
  EXPECT_EQ(screen_image().width, 320);
  EXPECT_EQ(screen_image().height, 300);
  EXPECT_EQ(std::count(screen_image().pixels.begin(), screen_image().pixels.end(), 0), 320 * 300);
  clear_screen(7);
  EXPECT_EQ(std::count(screen_image().pixels.begin(), screen_image().pixels.end(), 7), 320 * 300);
  clear_screen();
  EXPECT_EQ(std::count(screen_image().pixels.begin(), screen_image().pixels.end(), 0), 320 * 300);
}

TEST_F(Drawing, SetPixelRoundsHalfToEvenAndIgnoresPointsOutside) {
  set_pixel(2.5, 3.5, 9);   // (2, 4)
  set_pixel(-0.5, 0, 10);   // -0 is 0: inside
  set_pixel(318.5, 1, 11);  // 318
  set_pixel(319.5, 1, 12);  // 320: outside
  set_pixel(-1, 5, 12);
  set_pixel(5, 300, 12);
  set_pixel(5, -0.6, 12);
  EXPECT_EQ(at(2, 4), 9);
  EXPECT_EQ(at(0, 0), 10);
  EXPECT_EQ(at(318, 1), 11);
  EXPECT_EQ(std::count(screen_image().pixels.begin(), screen_image().pixels.end(), 12), 0);
  EXPECT_TRUE(host_.boxes.empty());
}

TEST_F(Drawing, OneToOneSkipsTheTransparentIndexAndRounds) {
  const Num h = make_picture(3, 2, {1, 5, 2, 5, 3, 4}, 5);
  draw_image(h, 10.5, 20.5);  // (10, 20)
  EXPECT_EQ(row(20, 9, 13), (std::vector<int>{200, 1, 200, 2, 200}));
  EXPECT_EQ(row(21, 9, 13), (std::vector<int>{200, 200, 3, 4, 200}));
}

// Rows longer than the sixteen pixels copied at a time, clipped on the left
// so that a row starts inside the picture: every keyed pixel is skipped.
TEST_F(Drawing, WidePicturesSkipEveryTransparentPixel) {
  std::vector<uint8_t> px(45 * 3);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 7 + i / 5) % 4 == 0 ? 9 : i % 200);
  const Num h = make_picture(45, 3, px, 9);
  draw_image(h, -3, 50);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 42; ++x) {
      const uint8_t p = px[static_cast<size_t>(y) * 45 + x + 3];
      ASSERT_EQ(at(x, 50 + y), p == 9 ? 200 : p) << x << "," << y;
    }
  EXPECT_EQ(at(42, 50), 200);
}

TEST_F(Drawing, OneToOneClipsAtEveryEdge) {
  const Num h = make_picture(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  draw_image(h, -2, -2);    // only 9 lands, at (0, 0)
  draw_image(h, 318, 298);  // 1 2 / 4 5 at the bottom-right corner
  draw_image(h, -1, 150);   // left edge: columns 2 3
  draw_image(h, 150, -1);   // top edge: rows 4.. and 7..
  draw_image(h, 400, 10);   // wholly outside
  draw_image(h, 10, -400);
  EXPECT_EQ(at(0, 0), 9);
  EXPECT_EQ(at(1, 0), 200);
  EXPECT_EQ(at(318, 298), 1);
  EXPECT_EQ(at(319, 298), 2);
  EXPECT_EQ(at(318, 299), 4);
  EXPECT_EQ(at(319, 299), 5);
  EXPECT_EQ(row(150, 0, 2), (std::vector<int>{2, 3, 200}));
  EXPECT_EQ(column(150, 0, 2), (std::vector<int>{4, 7, 200}));
  EXPECT_TRUE(host_.boxes.empty());
}

TEST(StretchSampling, SourceIndexOfEachDestinationPixel) {
  const struct {
    int src, dest;
    std::vector<int> indices;
  } cases[] = {
      {1, 1, {0}},
      {1, 4, {0, 0, 0, 0}},
      {3, 1, {0}},
      {3, 2, {0, 2}},
      {3, 3, {0, 1, 2}},
      {3, 6, {0, 0, 1, 1, 2, 2}},
      {3, 7, {0, 0, 1, 1, 1, 2, 2}},
      {5, 3, {0, 2, 4}},
      {4, 2, {0, 3}},
      {2, 5, {0, 0, 1, 1, 1}},  // the middle sample sits on a half: right pixel
      {2, 4, {0, 0, 1, 1}},
      {4, 7, {0, 0, 1, 2, 2, 3, 3}},
  };
  for (const auto& c : cases) {
    std::vector<int> got;
    for (int k = 0; k < c.dest; ++k) got.push_back(core::stretch_source_index(k, c.src, c.dest));
    EXPECT_EQ(got, c.indices) << c.src << " into " << c.dest;
  }
}

TEST_F(Drawing, StretchedOnePixelAndThreePixelSources) {
  const Num one = make_picture(1, 1, {7});
  const Num three = make_picture(3, 1, {1, 2, 3});
  const Num tall = make_picture(1, 3, {4, 5, 6});
  draw_image(one, 10, 10, 13, 11);    // 4 by 2 of 7, corners inclusive
  draw_image(three, 20, 20, 26, 20);  // stretched to 7
  draw_image(three, 30, 30, 31, 30);  // shrunk to 2: the end pixels
  draw_image(three, 40, 40, 40, 40);  // shrunk to 1
  draw_image(tall, 50, 50, 50, 56);   // vertically stretched to 7
  draw_image(three, 66, 60, 60, 60);  // corners given right to left
  EXPECT_EQ(row(10, 9, 14), (std::vector<int>{200, 7, 7, 7, 7, 200}));
  EXPECT_EQ(row(11, 9, 14), (std::vector<int>{200, 7, 7, 7, 7, 200}));
  EXPECT_EQ(at(10, 12), 200);
  EXPECT_EQ(row(20, 19, 27), (std::vector<int>{200, 1, 1, 2, 2, 2, 3, 3, 200}));
  EXPECT_EQ(row(30, 29, 32), (std::vector<int>{200, 1, 3, 200}));
  EXPECT_EQ(row(40, 39, 41), (std::vector<int>{200, 1, 200}));
  EXPECT_EQ(column(50, 49, 57), (std::vector<int>{200, 4, 4, 5, 5, 5, 6, 6, 200}));
  EXPECT_EQ(row(60, 60, 66), (std::vector<int>{1, 1, 2, 2, 2, 3, 3}));
}

TEST_F(Drawing, StretchedClipsAtEveryEdgeKeepingTheSampling) {
  // A 2 by 2 picture over a rectangle 20 wider and higher than the screen:
  // 340 destination columns split after the 170th (x 159), 320 rows after
  // the 160th (y 149).
  const Num h = make_picture(2, 2, {1, 2, 3, 4});
  draw_image(h, -10, -10, 329, 309);
  EXPECT_EQ(at(0, 0), 1);
  EXPECT_EQ(at(159, 0), 1);
  EXPECT_EQ(at(160, 0), 2);
  EXPECT_EQ(at(319, 0), 2);
  EXPECT_EQ(at(0, 149), 1);
  EXPECT_EQ(at(0, 150), 3);
  EXPECT_EQ(at(319, 299), 4);
  // Partly off each edge in turn.
  clear_screen(200);
  const Num three = make_picture(3, 1, {1, 2, 3});
  draw_image(three, -3, 5, 3, 5);     // 7 wide, 3 off the left: 2 2 3 3
  draw_image(three, 316, 6, 322, 6);  // 3 off the right: 1 1 2 2
  draw_image(h, 100, -1, 101, 0);     // top row clipped: bottom row 3 4
  draw_image(h, 100, 299, 101, 300);  // bottom row clipped: top row 1 2
  EXPECT_EQ(row(5, 0, 4), (std::vector<int>{2, 2, 3, 3, 200}));
  EXPECT_EQ(row(6, 315, 319), (std::vector<int>{200, 1, 1, 2, 2}));
  EXPECT_EQ(row(0, 100, 101), (std::vector<int>{3, 4}));
  EXPECT_EQ(row(299, 100, 101), (std::vector<int>{1, 2}));
  EXPECT_TRUE(host_.boxes.empty());
}

TEST_F(Drawing, StretchedSkipsTheTransparentIndexAndRounds) {
  const Num h = make_picture(2, 1, {0, 9}, 0);
  draw_image(h, 10.5, 3.5, 13.5, 3.5);  // x 10..14, y 4: 0 0 9 9 9
  EXPECT_EQ(row(4, 9, 15), (std::vector<int>{200, 200, 200, 9, 9, 9, 200}));
  EXPECT_EQ(at(12, 3), 200);
}

}  // namespace
}  // namespace valkore
