/*
 * Chooses the full-screen mode as a pure function over mode sizes, and steps the Alt+Enter cycle
 * using the modes that choice found.
 */
#include "platform/sdl/display_modes.h"

namespace valkore::sdl {

std::optional<size_t> choose_mode(std::span<const ModeSize> modes, bool four_by_three) {
  std::optional<size_t> best;
  long best_extra = 0;
  for (size_t i = 0; i < modes.size(); ++i) {
    const ModeSize& m = modes[i];
    if (m.width < kFullPictureWidth || m.height < kFullPictureHeight) continue;
    if (four_by_three && static_cast<long>(m.width) * 3 != static_cast<long>(m.height) * 4) continue;
    // Extra room over the doubled picture: an 800 by 600 mode gives 160 + 0 = 160, while 1024 by
    // 768 gives 384 + 168 = 552, so 800 by 600 wins.
    const long extra = static_cast<long>(m.width - kFullPictureWidth) + (m.height - kFullPictureHeight);
    if (!best || extra <= best_extra) {  // <=: the later-listed mode wins a tie
      best = i;
      best_extra = extra;
    }
  }
  return best;
}

DisplayState next_display_state(DisplayState current, std::optional<ModeSize> full,
                                std::optional<ModeSize> four_by_three) {
  // A 4:3 mode equal to the full mode would show the same screen again, so that step is skipped.
  const bool has_4_3_step = four_by_three && four_by_three != full;
  switch (current) {
    case DisplayState::window:
      if (full) return DisplayState::full_screen;
      if (has_4_3_step) return DisplayState::full_screen_4_3;
      return DisplayState::window;
    case DisplayState::full_screen:
      return has_4_3_step ? DisplayState::full_screen_4_3 : DisplayState::window;
    case DisplayState::full_screen_4_3:
      return DisplayState::window;
  }
  // Reached only by a value outside the enum; it falls back to the window.
  return DisplayState::window;
}

}  // namespace valkore::sdl
