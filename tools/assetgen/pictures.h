// The 49 pictures of datavalkore/: the sprites come from the text grids of
// art/, the large pictures are drawn by code from shapes and those grids.
#pragma once

#include <string>
#include <vector>

#include "art.h"
#include "canvas.h"

namespace assetgen {

struct PictureFile {
  std::string name;   // file name in datavalkore/ (.png or .gif)
  Canvas canvas;      // VGA indices, 0 where empty
  bool keyed = true;  // drawn with black transparent (all but the reactor overlays)
};

// In the game's loading order, the names from its table (game/state/assets.h).
std::vector<PictureFile> make_pictures(const ArtBook& art);

// The code-drawn pictures (exposed for the tests and the contact sheet).
Canvas draw_title(const ArtBook& art);
Canvas draw_studio_logo(const ArtBook& art);
Canvas draw_moon();
Canvas draw_explosion(int frame);  // 1..5
Canvas draw_mothership(int frame);
Canvas draw_reactor_overlay();
Canvas draw_final_boss(int frame);

}  // namespace assetgen
