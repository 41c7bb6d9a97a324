// Text on the screen image: the 40 by 18 grid of 8 by 16 cells, the code
// page 437 font, the cursor and the scrolling text window of rows 1 to 17.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "cp437_font.h"
#include "platform/core/core_internal.h"

namespace valkore {

using core::kCellHeight;
using core::kCellWidth;
using core::kTextColumns;
using core::kTextWindowRows;
using core::state;

const uint8_t* font_glyph(int code) { return kCp437Font[code & 0xFF]; }

namespace {

// Rows 1..17 move up one row (pixel rows 16..271 into 0..255) and the freed
// row 17 (pixel rows 256..271) takes the background colour.
void scroll_text_window(Image& s) {
  const int band_end = std::min(kTextWindowRows * kCellHeight, s.height);
  if (band_end <= kCellHeight) return;
  uint8_t* px = s.pixels.data();
  const size_t w = static_cast<size_t>(s.width);
  std::memmove(px, px + kCellHeight * w, static_cast<size_t>(band_end - kCellHeight) * w);
  std::memset(px + static_cast<size_t>(band_end - kCellHeight) * w,
              static_cast<uint8_t>(state().text.background), kCellHeight * w);
}

// Ends the line: column 1 of the next row, scrolling when it passes row 17.
void new_line() {
  core::TextState& t = state().text;
  t.column = 1;
  if (t.row < kTextWindowRows) {
    ++t.row;
  } else {
    // From row 17 (or the row below the window) the window scrolls and the
    // cursor stays on its last row.
    if (Image* s = core::screen()) scroll_text_window(*s);
    t.row = kTextWindowRows;
  }
}

// For each row of a glyph's bits, its 8 pixels as a mask of 8 bytes: 0xFF
// where the font sets the pixel (the high bit is the leftmost pixel, the
// lowest byte in memory).
constexpr std::array<uint64_t, 256> kGlyphMasks = [] {
  std::array<uint64_t, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int b = 0; b < 8; ++b) {
      if (bits & (0x80 >> b)) masks[static_cast<size_t>(bits)] |= uint64_t{0xFF} << (8 * b);
    }
  }
  return masks;
}();
static_assert(kCellWidth == 8, "one glyph row is one 64-bit word");
static_assert(std::endian::native == std::endian::little, "the leftmost pixel is the lowest byte");

// A row of a cell: the foreground where the glyph's row sets a pixel, else
// the background (opaque) or what is there (keep_background). Eight pixels
// at a time, without a branch on each.
void draw_glyph(Image& s, int row, int column, uint8_t code) {
  const core::TextState& t = state().text;
  const int x0 = (column - 1) * kCellWidth, y0 = (row - 1) * kCellHeight;
  if (x0 < 0 || y0 < 0 || x0 + kCellWidth > s.width) return;
  const uint8_t* glyph = kCp437Font[code];
  constexpr uint64_t kEachByte = 0x0101010101010101ULL;
  const uint64_t fg = kEachByte * static_cast<uint8_t>(t.foreground);
  const uint64_t bg = kEachByte * static_cast<uint8_t>(t.background);
  const bool opaque = t.mode == TextDrawMode::opaque;
  const int rows = std::min(kCellHeight, s.height - y0);
  uint8_t* dst = &s.pixels[static_cast<size_t>(y0) * s.width + static_cast<size_t>(x0)];
  for (int r = 0; r < rows; ++r, dst += s.width) {
    const uint64_t mask = kGlyphMasks[glyph[r]];
    uint64_t under = bg;
    if (!opaque) std::memcpy(&under, dst, 8);
    const uint64_t pixels = (fg & mask) | (under & ~mask);
    std::memcpy(dst, &pixels, 8);
  }
}

}  // namespace

void set_text_draw_mode(TextDrawMode mode, const Loc loc) {
  statement(loc);
  state().text.mode = mode;
}

void set_text_colors(Num foreground, Num background, const Loc loc) {
  statement(loc);
  state().text.foreground = static_cast<uint8_t>(to_int(foreground));
  state().text.background = static_cast<uint8_t>(to_int(background));
}

void set_text_colors(Num foreground, const Loc loc) {
  statement(loc);
  state().text.foreground = static_cast<uint8_t>(to_int(foreground));
}

void set_text_cursor(Num row, Num column, const Loc loc) {
  statement(loc);
  state().text.row = static_cast<int>(std::clamp<int64_t>(to_int(row), 1, core::kTextRows));
  state().text.column = static_cast<int>(std::clamp<int64_t>(to_int(column), 1, kTextColumns));
}

void print_text(std::string_view text, bool stay_on_line, const Loc loc) {
  statement(loc);
  core::TextState& t = state().text;
  Image* s = core::screen();
  for (char ch : text) {
    // A character past column 40 goes to the start of the next row.
    if (t.column > kTextColumns) new_line();
    if (s) draw_glyph(*s, t.row, t.column, static_cast<uint8_t>(ch));
    ++t.column;
  }
  if (!stay_on_line) new_line();
}

}  // namespace valkore
