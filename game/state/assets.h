// The files of datavalkore/ as tables, made from assets.def: for the tests
// and for the generator that writes them. The game's loaders expand the same
// list (game/flow/startup.cpp).
#pragma once

#include <array>
#include <string_view>

namespace valkore {

// How the game draws a picture's black: not at all, or over what lies beneath.
enum class PictureKey { keyed, opaque };

struct PictureEntry {
  std::string_view field;  // the Assets field the handle goes to
  int slot;                // its slot, 0 for a single value
  std::string_view file;   // in datavalkore/
  bool keyed;              // black is not drawn (all but the reactor overlays)
};

struct SoundEntry {
  std::string_view field;
  std::string_view file;
};

// In loading order.
inline constexpr auto kPictureFiles = std::to_array<PictureEntry>({
#define PICTURE(field, file, key) {#field, 0, file, PictureKey::key == PictureKey::keyed},
#define PICTURE_SLOT(field, slot, file, key) {#field, slot, file, PictureKey::key == PictureKey::keyed},
#define SOUND(field, file)
#include "game/state/assets.def"
#undef PICTURE
#undef PICTURE_SLOT
#undef SOUND
});

// In loading order.
inline constexpr auto kSoundFiles = std::to_array<SoundEntry>({
#define PICTURE(field, file, key)
#define PICTURE_SLOT(field, slot, file, key)
#define SOUND(field, file) {#field, file},
#include "game/state/assets.def"
#undef PICTURE
#undef PICTURE_SLOT
#undef SOUND
});

}  // namespace valkore
