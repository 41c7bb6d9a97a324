/*
 * Checks the error box drawn over the game picture. It covers the caption, lines and buttons built
 * for a runtime or critical error, which keys answer which button, where the frame and buttons are
 * placed, that drawing changes pixels only inside the frame, and which button the mouse is over.
 * layout_box computes one BoxLayout, and that layout is then passed to both draw_box and
 * button_at, so drawing and hit-testing rely on the same rectangles.
 */
#include "platform/sdl/error_box.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/sdl/box_font.h"

namespace valkore::sdl {
namespace {

TEST(ErrorBox, Texts) {
  const Box box = runtime_error_box(53, 120, "File not found");
  EXPECT_EQ(box.caption, "Unhandled Error #53");
  EXPECT_EQ(box.lines, (std::vector<std::string>{"Line: 120", "File not found", "Continue?"}));
  EXPECT_EQ(box.buttons, (std::vector<std::string>{"Yes", "No"}));
  const Box critical = critical_error_box(7);
  EXPECT_EQ(critical.caption, "Critical Error #7");
  EXPECT_EQ(critical.lines, std::vector<std::string>{"Out of memory"});
  EXPECT_EQ(critical.buttons, std::vector<std::string>{"OK"});
}

TEST(ErrorBox, KeysThatAnswer) {
  const Box yes_no = runtime_error_box(9, 1, "Subscript out of range");
  const Box ok = critical_error_box(1);
  struct Case {
    // The button each key should choose in each box, with -1 meaning the key does not answer.
    // Enter picks the first button and Esc the last. Y and N answer only the Yes/No box, and O
    // only the OK box.
    int sym, yes_no, ok;
  };
  for (const auto& c : std::vector<Case>{{SDLK_y, 0, -1},
                                         {SDLK_n, 1, -1},
                                         {SDLK_RETURN, 0, 0},
                                         {SDLK_KP_ENTER, 0, 0},
                                         {SDLK_ESCAPE, 1, 0},
                                         {SDLK_o, -1, 0},
                                         {SDLK_SPACE, -1, -1},
                                         {SDLK_LEFT, -1, -1}}) {
    EXPECT_EQ(button_for_key(yes_no, c.sym), c.yes_no) << c.sym;
    EXPECT_EQ(button_for_key(ok, c.sym), c.ok) << c.sym;
  }
}

TEST(ErrorBox, DrawnInsideItsFrameOverThePicture) {
  const Box box = runtime_error_box(62, 4321, "Input past end of file");
  // Every pixel starts at 99, so any pixel the drawing changes can be told apart from the picture.
  Image picture{kScreenWidth, kScreenHeight, -1, std::vector<uint8_t>(kScreenWidth * kScreenHeight, 99)};
  const BoxLayout l = layout_box(box, kScreenWidth, kScreenHeight);
  // Centred, and everything inside the picture and the frame.
  EXPECT_EQ(l.frame.x * 2 + l.frame.w, kScreenWidth);
  // Vertical centring allows one pixel of slack, since an odd leftover height cannot be split
  // evenly above and below.
  EXPECT_NEAR(l.frame.y * 2 + l.frame.h, kScreenHeight, 1);
  ASSERT_EQ(l.buttons.size(), 2u);
  for (const Rect& b : l.buttons) {
    EXPECT_GE(b.x, l.frame.x);
    EXPECT_LE(b.x + b.w, l.frame.x + l.frame.w);
    EXPECT_LE(b.y + b.h, l.frame.y + l.frame.h);
  }
  EXPECT_LE(l.buttons[0].x + l.buttons[0].w, l.buttons[1].x);  // Yes left of No

  draw_box(picture, box, l, box_font());
  int black_in_text = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint8_t p = picture.at(x, y);
      if (!l.frame.contains(x, y)) {
        ASSERT_EQ(p, 99) << x << "," << y;  // the picture around the box is untouched
      } else {
        ASSERT_NE(p, 99) << x << "," << y;
        // The text band is taken as 48 rows from text_y, enough for the three lines, and black
        // pixels in it count as lettering.
        if (y >= l.text_y && y < l.text_y + 48 && p == 0) ++black_in_text;
      }
    }
  }
  EXPECT_GT(black_in_text, 100);  // the three lines are written
}

TEST(ErrorBox, ButtonsUnderTheMouse) {
  const Box box = runtime_error_box(9, 1, "Subscript out of range");
  const BoxLayout l = layout_box(box, kScreenWidth, kScreenHeight);
  const Rect yes = l.buttons[0], no = l.buttons[1];
  EXPECT_EQ(button_at(l, yes.x, yes.y), 0);
  EXPECT_EQ(button_at(l, yes.x + yes.w - 1, yes.y + yes.h - 1), 0);
  EXPECT_EQ(button_at(l, no.x + no.w / 2, no.y + no.h / 2), 1);
  // Button rectangles are half-open, so yes.x + yes.w is the first column past Yes, which lies in
  // the gap before No.
  EXPECT_EQ(button_at(l, yes.x + yes.w, yes.y), -1);  // the gap between them
  EXPECT_EQ(button_at(l, yes.x, yes.y - 1), -1);
  EXPECT_EQ(button_at(l, 0, 0), -1);
}

}  // namespace
}  // namespace valkore::sdl
