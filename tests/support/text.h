// Text checks on a screen image: whether a text stands at a place of the
// text grid, glyph by glyph, as the platform's own font draws it.
#pragma once

#include <string_view>

#include "platform/host.h"

namespace valkore::testing {

// Learns the glyphs by printing them on a scratch headless host. It starts
// the platform, so call it before the test starts its own host (fixtures do
// it in SetUp); later calls do nothing.
void learn_glyphs();

// True when every glyph pixel of `text`, printed from (row, column), has
// colour `color` in `img` (at least one glyph pixel in all).
bool text_at(const Image& img, int row, int column, std::string_view text, int color = 15);
// Stricter: in the text's cells, exactly the glyph pixels have colour `color`.
bool text_exactly_at(const Image& img, int row, int column, std::string_view text, int color = 15);

}  // namespace valkore::testing
