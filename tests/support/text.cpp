/*
 * Learns the platform font once. It prints every printable ASCII character in colour 15 on a
 * cleared scratch screen, 40 to a text row, and records each 8 by 16 cell's colour-15 pixels as a
 * bitmap in a program-wide table. text_at and text_exactly_at then lay a string's glyphs over an
 * image cell by cell, from a 1-based row and column, and compare pixels. Both read the table, so
 * learn_glyphs must have run first; otherwise every glyph is empty.
 */
#include "tests/support/text.h"

#include <array>
#include <string>

#include "platform/headless/headless_host.h"
#include "platform/platform.h"

namespace valkore::testing {

namespace {

constexpr int kCellW = 8, kCellH = 16;

struct Glyph {
  std::array<bool, kCellW * kCellH> on{};
};
// Indexed by the character as unsigned char. Entries outside codes 32 to 126 stay all off.
std::array<Glyph, 256> glyphs;
bool glyphs_ready = false;

const Glyph& glyph(char c) { return glyphs[static_cast<unsigned char>(c)]; }

}  // namespace

void learn_glyphs() {
  if (glyphs_ready) return;
  HeadlessHost scratch;
  start_headless(scratch);
  std::string line;
  for (int c = 32; c < 127; ++c) line.push_back(static_cast<char>(c));
  clear_screen(0);
  set_text_colors(15);
  for (size_t start = 0, row = 1; start < line.size(); start += 40, ++row) {
    set_text_cursor(static_cast<double>(row), 1);
    print_text(line.substr(start, 40));
  }
  const Image& img = screen_image();
  for (size_t k = 0; k < line.size(); ++k) {
    Glyph& gl = glyphs[static_cast<unsigned char>(line[k])];
    // Character k of the line sits at column k % 40 + 1 of text row k / 40 + 1. E.g. 'A' (code 65,
    // k = 33) has its cell at x 264, y 0.
    const int x0 = static_cast<int>(k % 40) * kCellW, y0 = static_cast<int>(k / 40) * kCellH;
    for (int y = 0; y < kCellH; ++y)
      for (int x = 0; x < kCellW; ++x)
        gl.on[static_cast<size_t>(y * kCellW + x)] = img.at(x0 + x, y0 + y) == 15;
  }
  glyphs_ready = true;
}

bool text_at(const Image& img, int row, int column, std::string_view text, int color) {
  int pixels = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    const Glyph& gl = glyph(text[k]);
    const int x0 = (column - 1 + static_cast<int>(k)) * kCellW, y0 = (row - 1) * kCellH;
    for (int y = 0; y < kCellH; ++y)
      for (int x = 0; x < kCellW; ++x) {
        if (!gl.on[static_cast<size_t>(y * kCellW + x)]) continue;
        if (x0 + x >= img.width || y0 + y >= img.height) return false;
        if (img.at(x0 + x, y0 + y) != color) return false;
        ++pixels;
      }
  }
  // At least one glyph pixel is required, so an empty string or a string of spaces is never found.
  return pixels > 0;
}

bool text_exactly_at(const Image& img, int row, int column, std::string_view text, int color) {
  for (size_t k = 0; k < text.size(); ++k) {
    const Glyph& gl = glyph(text[k]);
    const int x0 = (column - 1 + static_cast<int>(k)) * kCellW, y0 = (row - 1) * kCellH;
    for (int y = 0; y < kCellH; ++y)
      for (int x = 0; x < kCellW; ++x) {
        // Every cell must lie wholly on the image, and off pixels must not have the colour either.
        // So a space checks that its cell is free of that colour, and an empty string returns
        // true.
        if (x0 + x >= img.width || y0 + y >= img.height) return false;
        if (gl.on[static_cast<size_t>(y * kCellW + x)] != (img.at(x0 + x, y0 + y) == color)) return false;
      }
  }
  return true;
}

}  // namespace valkore::testing
