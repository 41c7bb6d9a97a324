// Text: glyphs from the font, the cursor, wrapping and the text window scroll.
#include <gtest/gtest.h>

#include "platform/core/inspect.h"
#include "tests/platform/fake_host.h"

namespace valkore {
namespace {

using testing::FakeHost;

class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::start_with_screen(host_);
    clear_screen(3);
  }
  int at(int x, int y) { return screen_image().at(x, y); }
  // Whether the cell at (row, column) shows `code` in `fg` over `bg`.
  bool cell_shows(int row, int column, uint8_t code, int fg, int bg) {
    const uint8_t* glyph = font_glyph(code);
    for (int r = 0; r < 16; ++r)
      for (int b = 0; b < 8; ++b) {
        const int want = (glyph[r] & (0x80 >> b)) ? fg : bg;
        if (at((column - 1) * 8 + b, (row - 1) * 16 + r) != want) return false;
      }
    return true;
  }
  bool cell_blank(int row, int column, int bg) { return cell_shows(row, column, ' ', bg, bg); }

  FakeHost host_;
};

TEST_F(Text, FontHasTheCodePageGlyphs) {
  auto lit = [](int code) {
    int n = 0;
    for (int r = 0; r < 16; ++r) n += __builtin_popcount(font_glyph(code)[r]);
    return n;
  };
  EXPECT_EQ(lit(0), 0);
  EXPECT_EQ(lit(' '), 0);
  EXPECT_EQ(lit(219), 128);  // full block
  EXPECT_EQ(lit(220), 64);   // lower half block
  for (int code :
       std::initializer_list<int>{1, 3, 'A', 'z', '0', '!', 127, 0x80, 0xB0, 0xC9, 0xE0, 0xE1, 0xF0, 0xFE})
    EXPECT_GT(lit(code), 0) << code;
  // The lower half block fills the lower eight rows.
  for (int r = 0; r < 16; ++r) EXPECT_EQ(font_glyph(220)[r], r >= 8 ? 0xFF : 0x00) << r;
  EXPECT_NE(std::vector<uint8_t>(font_glyph('O'), font_glyph('O') + 16),
            std::vector<uint8_t>(font_glyph('0'), font_glyph('0') + 16));
}

TEST_F(Text, KeepBackgroundDrawsGlyphPixelsOnlyOpaqueFillsTheCell) {
  set_text_cursor(2, 3);
  print_text("A", true);
  EXPECT_TRUE(cell_shows(2, 3, 'A', 15, 3));  // the screen's 3 stays under the glyph
  set_text_draw_mode(TextDrawMode::opaque);
  set_text_colors(12, 1);
  print_text("B");
  EXPECT_TRUE(cell_shows(2, 4, 'B', 12, 1));
  set_text_colors(14);  // foreground only: the background stays 1
  set_text_cursor(5, 1);
  print_text("C");
  EXPECT_TRUE(cell_shows(5, 1, 'C', 14, 1));
}

TEST_F(Text, CursorAdvancesAndLineEnds) {
  set_text_cursor(4, 10);
  print_text("AB", true);
  print_text("C");  // right after B, then the line ends
  print_text("D");  // row 5, column 1
  EXPECT_TRUE(cell_shows(4, 10, 'A', 15, 3));
  EXPECT_TRUE(cell_shows(4, 11, 'B', 15, 3));
  EXPECT_TRUE(cell_shows(4, 12, 'C', 15, 3));
  EXPECT_TRUE(cell_shows(5, 1, 'D', 15, 3));
  EXPECT_TRUE(core::text_state().row == 6 && core::text_state().column == 1);
  set_text_cursor(7.5, 2.5);  // rounded half to even: row 8, column 2
  print_text("E");
  EXPECT_TRUE(cell_shows(8, 2, 'E', 15, 3));
}

TEST_F(Text, WrapsAtColumnForty) {
  set_text_cursor(3, 39);
  print_text("XYZ");
  EXPECT_TRUE(cell_shows(3, 39, 'X', 15, 3));
  EXPECT_TRUE(cell_shows(3, 40, 'Y', 15, 3));
  EXPECT_TRUE(cell_shows(4, 1, 'Z', 15, 3));
  EXPECT_EQ(core::text_state().row, 5);
  // A line that fills column 40 exactly ends once, not twice.
  set_text_cursor(6, 1);
  print_text(std::string(40, 'W'));
  print_text("V");
  EXPECT_TRUE(cell_shows(7, 1, 'V', 15, 3));
  // Staying on a full line: the next print starts on the next row.
  set_text_cursor(9, 40);
  print_text("P", true);
  print_text("Q", true);
  EXPECT_TRUE(cell_shows(9, 40, 'P', 15, 3));
  EXPECT_TRUE(cell_shows(10, 1, 'Q', 15, 3));
}

TEST_F(Text, LineEndOnRowSeventeenScrollsTheTextWindow) {
  // Every pixel row y painted with colour (y % 250) + 1.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 320; ++x) set_pixel(x, y, y % 250 + 1);
  set_text_cursor(16, 1);
  print_text("");  // row 16 -> 17: no scroll
  EXPECT_EQ(at(0, 0), 1);
  EXPECT_EQ(core::text_state().row, 17);
  print_text("");  // passes row 17: scroll
  for (int y = 0; y < 256; ++y) ASSERT_EQ(at(0, y), (y + 16) % 250 + 1) << y;
  for (int y = 256; y < 272; ++y) ASSERT_EQ(at(100, y), 0) << y;
  for (int y = 272; y < 300; ++y) ASSERT_EQ(at(319, y), y % 250 + 1) << y;
  EXPECT_EQ(core::text_state().row, 17);
  EXPECT_EQ(core::text_state().column, 1);
}

TEST_F(Text, PrintOnRowSeventeenEndsUpOnRowSixteen) {
  // As a title page prints its last line: the glyph moves up a row.
  set_text_cursor(17, 11);
  print_text("K");
  EXPECT_TRUE(cell_shows(16, 11, 'K', 15, 3));
  EXPECT_TRUE(cell_blank(17, 11, 0));
  // Row 18 is outside the window: it keeps its pixels through a scroll.
  set_text_cursor(18, 2);
  print_text("M", true);
  set_text_cursor(17, 1);
  print_text("");
  EXPECT_TRUE(cell_shows(18, 2, 'M', 15, 3));
}

TEST_F(Text, WrapPastRowSeventeenScrolls) {
  set_text_cursor(17, 40);
  print_text("RS", true);
  EXPECT_TRUE(cell_shows(16, 40, 'R', 15, 3));
  EXPECT_TRUE(cell_shows(17, 1, 'S', 15, 0));  // on the freshly cleared row
}

TEST_F(Text, ClearScreenHomesTheCursor) {
  set_text_cursor(9, 20);
  clear_screen(5);
  print_text("H");
  EXPECT_TRUE(cell_shows(1, 1, 'H', 15, 5));
}

}  // namespace
}  // namespace valkore
