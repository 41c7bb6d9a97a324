// The choice of the full-screen display mode and the Alt+Enter cycle between
// the window and full screen: pure rules, kept apart from SDL so that they
// can be tested on lists of modes.
#pragma once

#include <optional>
#include <span>

namespace valkore::sdl {

struct ModeSize {
  int width = 0;
  int height = 0;
  bool operator==(const ModeSize&) const = default;
};

// The doubled picture shown in full screen.
inline constexpr int kFullPictureWidth = 640;
inline constexpr int kFullPictureHeight = 600;

// The mode that holds the doubled picture (width 640 or more, height 600 or
// more) with the least extra width plus height, the later-listed one on a
// tie; with four_by_three only modes whose width and height are in the ratio
// 4:3 count. Returns the index in `modes`, or nothing when none holds it.
std::optional<size_t> choose_mode(std::span<const ModeSize> modes, bool four_by_three);

enum class DisplayState { window, full_screen, full_screen_4_3 };

// Where Alt+Enter goes from `current`: window -> full screen -> full screen
// in the 4:3 mode -> window, skipping a step that has no mode, and the 4:3
// step when its mode is the full-screen mode already in use.
DisplayState next_display_state(DisplayState current, std::optional<ModeSize> full,
                                std::optional<ModeSize> four_by_three);

}  // namespace valkore::sdl
