/*
 * Writes a data folder holding a file for every picture and sound name in the game's asset tables,
 * plus the default score table. The name lists are taken from the game's tables, so they keep the
 * tables' loading order. write_data_folder walks those lists and writes, for each picture, either
 * a 1 by 1 PNG or a bordered block. Every sound gets one shared WAV body, and score.txt comes
 * last.
 */
#include "tests/support/data_folder.h"

#include <cstdint>

#include "game/state/assets.h"
#include "platform/host.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/sounds.h"

namespace valkore::testing {

namespace fs = std::filesystem;

namespace {

template <typename Table>
std::vector<std::string> file_names(const Table& table) {
  std::vector<std::string> names;
  for (const auto& e : table) names.emplace_back(e.file);
  return names;
}

}  // namespace

const std::vector<std::string> kPictureFiles = file_names(valkore::kPictureFiles);
const std::vector<std::string> kSoundFiles = file_names(valkore::kSoundFiles);

std::string default_score_file() {
  std::string s;
  // v runs 1000, 900, ... 100, which gives ten lines such as " 1000 \r\n".
  for (int v = 1000; v >= 100; v -= 100) s += " " + std::to_string(v) + " \r\n";
  return s;
}

void write_block_picture(const fs::path& path) {
  // File colours: 0 black, 1 light red, 2 white, 3 transparent (top-left corner).
  const std::vector<Rgb> colors = {{0, 0, 0}, {255, 85, 85}, {255, 255, 255}, {9, 9, 9}};
  const int w = 10, h = 8;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  // Pixel (0,0) is entry 3 and the rest of the border is 0. Inside the border, (x+y)%2 alternates
  // 1 and 2: (1,1) is 1 and (2,1) is 2.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y * w + x)] = x == 0 && y == 0 ? 3
                                           : (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                                               ? 0
                                               : uint8_t(1 + (x + y) % 2);
  // The format follows the extension, and entry 3 is marked transparent in both.
  if (path.extension() == ".gif")
    write_gif(path.string(), w, h, colors, px, 3);
  else
    write_palette_png(path.string(), w, h, colors, px, 3);
}

void write_data_folder(const fs::path& data, DataPictures pictures) {
  fs::create_directories(data);
  for (const std::string& name : kPictureFiles) {
    if (pictures == DataPictures::blocks)
      write_block_picture(data / name);
    else
      write_solid_png((data / name).string(), 1, 1, 0);
  }
  // One WAV body is built once and written to every sound name.
  const std::string wav = wav_bytes();
  for (const std::string& name : kSoundFiles) write_file(data / name, wav);
  write_file(data / "score.txt", default_score_file());
}

}  // namespace valkore::testing
