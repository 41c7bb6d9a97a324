// The 23 sounds of datavalkore/, each made by code from the synthesizer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct SoundFile {
  std::string name;
  std::vector<int16_t> samples;  // mono, 22050 Hz
};

// In the game's loading order, the names from its table (game/state/assets.h).
std::vector<SoundFile> make_sounds();

}  // namespace assetgen
