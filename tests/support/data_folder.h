// A datavalkore/ of our own making: every picture and sound the game loads,
// and the hall of fame as the game writes it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace valkore::testing {

// The 49 picture files and 23 sound files the game loads, in loading order.
extern const std::vector<std::string> kPictureFiles;
extern const std::vector<std::string> kSoundFiles;

// The table as the game writes it: 1000, 900, ... 100.
std::string default_score_file();

// A small picture of the kind its name says (.png or .gif): a 10 by 8 block
// with a black border and a transparent corner.
void write_block_picture(const std::filesystem::path& path);

enum class DataPictures {
  dots,    // every picture 1 by 1 and black (a PNG whatever its name), so invisible once keyed
  blocks,  // every picture a block of write_block_picture
};
// Fills the folder `data` (made if need be) with every picture, every sound
// and the default score.txt.
void write_data_folder(const std::filesystem::path& data, DataPictures pictures);

}  // namespace valkore::testing
