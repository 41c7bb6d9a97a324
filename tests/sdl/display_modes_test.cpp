/*
 * Checks how full-screen modes are chosen and how Alt+Enter cycles the display, using tables of
 * cases, so no display or SDL video is needed. ChooseMode passes each mode list to choose_mode
 * twice, once for any mode and once for 4:3 modes only, and expects an index or none.
 * NextDisplayState steps through the cycle with the two chosen sizes as optional inputs.
 */
#include "platform/sdl/display_modes.h"

#include <gtest/gtest.h>

#include <vector>

namespace valkore::sdl {
namespace {

// One mode list with the index each search should return; nullopt means no mode is large enough.
struct ModeCase {
  const char* name;
  std::vector<ModeSize> modes;
  std::optional<size_t> full;
  std::optional<size_t> four_by_three;
};

TEST(ChooseMode, LeastExtraWidthPlusHeightLaterOnTie) {
  // The cases set the target at 640x600. 640x600 itself has 0 extra, and 1920x600 has 1280+0 =
  // 1280 extra against 384+168 = 552 for 1024x768, so 1024x768 wins. 640x480 fails both searches.
  const std::vector<ModeCase> cases = {
      {"no modes", {}, std::nullopt, std::nullopt},
      {"all too small", {{640, 480}, {320, 240}, {600, 800}}, std::nullopt, std::nullopt},
      {"exact fit", {{1024, 768}, {640, 600}, {800, 600}}, 1, 2},
      {"height just short", {{1280, 599}, {1280, 1024}}, 1, std::nullopt},
      {"least sum, not least area", {{1920, 600}, {1024, 768}}, 1, 1},
      // 800x640 and 760x680 both have 200 extra: the later-listed wins.
      {"tie goes to the later", {{800, 640}, {760, 680}, {1600, 1200}}, 1, 2},
      {"tie reversed", {{760, 680}, {800, 640}}, 1, std::nullopt},
      {"same size listed twice", {{800, 600}, {800, 600}}, 1, 1},
      {"4:3 mode larger than the nearest", {{1280, 720}, {1600, 1200}, {1280, 1024}}, 0, 1},
      {"wide modes first, largest first",
       {{1920, 1080}, {1680, 1050}, {1400, 1050}, {1280, 960}, {1280, 800}, {800, 600}, {640, 480}},
       5,
       5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_mode(c.modes, false), c.full) << c.name;
    EXPECT_EQ(choose_mode(c.modes, true), c.four_by_three) << c.name;
  }
}

TEST(NextDisplayState, AltEnterCycle) {
  using D = DisplayState;
  const ModeSize a{1024, 768}, b{800, 600}, wide{1280, 720};
  struct Case {
    const char* name;
    std::optional<ModeSize> full, four_by_three;
    std::vector<D> cycle;  // the states from the window on, Alt+Enter after each
  };
  // With no 4:3 mode, or one the same size as the full-screen mode, the 4:3 step is skipped. With
  // neither mode, Alt+Enter leaves the window as it is.
  const std::vector<Case> cases = {
      {"both modes", wide, b, {D::window, D::full_screen, D::full_screen_4_3, D::window}},
      {"4:3 mode is the one in use", a, a, {D::window, D::full_screen, D::window}},
      {"no mode", std::nullopt, std::nullopt, {D::window, D::window}},
      {"no 4:3 mode", wide, std::nullopt, {D::window, D::full_screen, D::window}},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i + 1 < c.cycle.size(); ++i) {
      EXPECT_EQ(next_display_state(c.cycle[i], c.full, c.four_by_three), c.cycle[i + 1])
          << c.name << " step " << i;
    }
  }
  // From the 4:3 full screen the way is always back to the window.
  EXPECT_EQ(next_display_state(D::full_screen_4_3, a, b), D::window);
}

}  // namespace
}  // namespace valkore::sdl
