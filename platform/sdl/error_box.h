// The modal error boxes the SDL host draws in its own window (SDL 1.2 has no
// message box): the runtime-error box with Yes and No, and the critical
// "Out of memory" box with OK. Laid out and drawn over a copy of the last
// picture in palette colours, so that the box goes through the same
// presentation as the game's frames (doubled in full screen). Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

namespace valkore::sdl {

struct Box {
  std::string caption;
  std::vector<std::string> lines;
  std::vector<std::string> buttons;  // the first is the default (Enter)
};

Box runtime_error_box(int number, int line, const std::string& description);
Box critical_error_box(int number);

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct BoxLayout {
  Rect frame;
  Rect caption_bar;
  int text_x = 0, text_y = 0;  // the first line's top-left corner
  std::vector<Rect> buttons;
};

// Centred in a picture of the given size.
BoxLayout layout_box(const Box& box, int picture_width, int picture_height);

// An 8 by 16 glyph a byte per row, the leftmost pixel in the high bit.
using Font = uint8_t[256][16];

// Draws the box into `picture` (palette indices).
void draw_box(Image& picture, const Box& box, const BoxLayout& layout, const Font& font);

// The button at a point of the picture, or -1.
int button_at(const BoxLayout& layout, int x, int y);

// The button a key answers (sym is SDL 1.2's SDLKey), or -1: each button's
// first letter, Enter for the default button, Esc for the last one (No, or
// OK alone).
int button_for_key(const Box& box, int sym);

}  // namespace valkore::sdl
