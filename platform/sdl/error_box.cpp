/*
 * Builds the runtime and critical error boxes, lays them out centred in an indexed picture, draws
 * them with a given font, and maps clicks and keys to their buttons. layout_box turns a Box into
 * rectangles. draw_box, button_at and button_for_key all use that one layout and the box's button
 * list, so a box's hit tests match what was drawn.
 */
#include "platform/sdl/error_box.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

namespace valkore::sdl {

namespace {

// Colours of the default palette.
constexpr uint8_t kBlack = 0, kBlue = 1, kGrey = 7, kDarkGrey = 8, kWhite = 15;

constexpr int kGlyphW = 8, kGlyphH = 16;
constexpr int kBorder = 3;
constexpr int kCaptionH = 18;
constexpr int kPad = 10;
constexpr int kButtonW = 64, kButtonH = 22, kButtonGap = 10;

// Clips to the image, so a rectangle partly or wholly outside draws only the part inside; a zero
// or negative width or height fills nothing.
void fill(Image& img, Rect r, uint8_t c) {
  const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.w, img.width);
  const int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.h, img.height);
  for (int y = y0; y < y1; ++y) {
    std::fill(img.pixels.begin() + static_cast<ptrdiff_t>(y) * img.width + x0,
              img.pixels.begin() + static_cast<ptrdiff_t>(y) * img.width + x1, c);
  }
}

// A raised 3D edge: light top and left, dark bottom and right.
void raised(Image& img, Rect r, uint8_t face) {
  // Each fill is inset from the last. Black is left on the bottom row and right column, white on
  // the top and left, and dark grey just inside the bottom and right. The face colour covers the
  // rest.
  fill(img, r, kBlack);
  fill(img, {r.x, r.y, r.w - 1, r.h - 1}, kWhite);
  fill(img, {r.x + 1, r.y + 1, r.w - 2, r.h - 2}, kDarkGrey);
  fill(img, {r.x + 1, r.y + 1, r.w - 3, r.h - 3}, face);
}

void text(Image& img, int x, int y, const std::string& s, uint8_t color, const Font& font) {
  for (unsigned char ch : s) {
    for (int row = 0; row < kGlyphH; ++row) {
      const int py = y + row;
      if (py < 0 || py >= img.height) continue;
      // The glyph is indexed by the unsigned byte, so characters 128 to 255 get their code page
      // 437 glyphs; bit 0x80 is the leftmost column.
      const uint8_t bits = font[ch][row];
      for (int col = 0; col < kGlyphW; ++col) {
        const int px = x + col;
        if ((bits & (0x80 >> col)) && px >= 0 && px < img.width) {
          img.pixels[static_cast<size_t>(py) * img.width + px] = color;
        }
      }
    }
    x += kGlyphW;
  }
}

int text_width(const std::string& s) { return static_cast<int>(s.size()) * kGlyphW; }

}  // namespace

Box runtime_error_box(int number, int line, const std::string& description) {
  return {"Unhandled Error #" + std::to_string(number),
          {"Line: " + std::to_string(line), description, "Continue?"},
          {"Yes", "No"}};
}

Box critical_error_box(int number) {
  return {"Critical Error #" + std::to_string(number), {"Out of memory"}, {"OK"}};
}

BoxLayout layout_box(const Box& box, int picture_width, int picture_height) {
  const int n_buttons = static_cast<int>(box.buttons.size());
  // The caption is drawn 4 pixels in from the bar, so it needs 8 more than its text width; each
  // line and the button row need a pad on each side.
  int inner = text_width(box.caption) + 8;
  for (const auto& l : box.lines) inner = std::max(inner, text_width(l) + 2 * kPad);
  inner = std::max(inner, n_buttons * kButtonW + (n_buttons - 1) * kButtonGap + 2 * kPad);
  const int lines_h = static_cast<int>(box.lines.size()) * kGlyphH;
  // Only the width is capped to the picture. For example, the runtime box's three lines give h =
  // 6+18+10+48+10+22+10 = 124; a taller box gets a negative y, and fill and text clip it.
  const int w = std::min(inner + 2 * kBorder, picture_width);
  const int h = 2 * kBorder + kCaptionH + kPad + lines_h + kPad + kButtonH + kPad;

  BoxLayout l;
  l.frame = {(picture_width - w) / 2, (picture_height - h) / 2, w, h};
  l.caption_bar = {l.frame.x + kBorder, l.frame.y + kBorder, w - 2 * kBorder, kCaptionH};
  l.text_x = l.frame.x + kBorder + kPad;
  l.text_y = l.caption_bar.y + kCaptionH + kPad;
  const int row_w = n_buttons * kButtonW + (n_buttons - 1) * kButtonGap;
  int bx = l.frame.x + (w - row_w) / 2;
  const int by = l.text_y + lines_h + kPad;
  for (int i = 0; i < n_buttons; ++i, bx += kButtonW + kButtonGap)
    l.buttons.push_back({bx, by, kButtonW, kButtonH});
  return l;
}

void draw_box(Image& picture, const Box& box, const BoxLayout& l, const Font& font) {
  raised(picture, l.frame, kGrey);
  fill(picture, l.caption_bar, kBlue);
  text(picture, l.caption_bar.x + 4, l.caption_bar.y + 1, box.caption, kWhite, font);
  for (size_t i = 0; i < box.lines.size(); ++i) {
    text(picture, l.text_x, l.text_y + static_cast<int>(i) * kGlyphH, box.lines[i], kBlack, font);
  }
  for (size_t i = 0; i < l.buttons.size(); ++i) {
    Rect r = l.buttons[i];
    if (i == 0) {  // the default button wears a black frame
      fill(picture, r, kBlack);
      r = {r.x + 1, r.y + 1, r.w - 2, r.h - 2};
    }
    raised(picture, r, kGrey);
    const std::string& label = box.buttons[i];
    // The default button is inset to 62 by 20, so "Yes" (24 wide) starts 19 pixels in and 2 pixels
    // down.
    text(picture, r.x + (r.w - text_width(label)) / 2, r.y + (r.h - kGlyphH) / 2, label, kBlack, font);
  }
}

int button_at(const BoxLayout& layout, int x, int y) {
  for (size_t i = 0; i < layout.buttons.size(); ++i) {
    if (layout.buttons[i].contains(x, y)) return static_cast<int>(i);
  }
  return -1;
}

int button_for_key(const Box& box, int sym) {
  if (box.buttons.empty()) return -1;
  // Enter picks the first button and Esc the last one: "No" in the runtime box, "OK" in the
  // critical box.
  if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) return 0;
  if (sym == SDLK_ESCAPE) return static_cast<int>(box.buttons.size()) - 1;
  if (sym >= 'a' && sym <= 'z') {
    for (size_t i = 0; i < box.buttons.size(); ++i) {
      // A lower-case letter picks the first button whose label starts with that letter in either
      // case, such as y for "Yes".
      if (std::tolower(static_cast<unsigned char>(box.buttons[i][0])) == sym) return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace valkore::sdl
