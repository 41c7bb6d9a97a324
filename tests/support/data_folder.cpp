#include "tests/support/data_folder.h"

#include <cstdint>

#include "platform/host.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/sounds.h"

namespace valkore::testing {

namespace fs = std::filesystem;

const std::vector<std::string> kPictureFiles = {
    "drzorvavalkore.png", "riduva.gif",         "riduva2.gif",     "alien.gif",        "alien2.gif",
    "aliend.gif",         "alieng.gif",         "aliend2.gif",     "alieng2.gif",      "ovni.png",
    "alienc.gif",         "alienc2.gif",        "tir.gif",         "tir2.gif",         "tiren.gif",
    "tirenhead.png",      "explo.gif",          "explo2.gif",      "explo3.gif",       "explo4.gif",
    "explo5.gif",         "item.gif",           "grosalien.png",   "grosalien2.png",   "bossfinal.png",
    "bossfinal2.png",     "barriere.png",       "barriere2.png",   "tresgrosboss.png", "tresgrosboss2.png",
    "reacteurg.png",      "reacteurc.png",      "reacteurd.png",   "boulette.png",     "boulette2.png",
    "bouletteverte.png",  "alienbleu.png",      "alienvert.png",   "alienrouge.png",   "alienjaune.png",
    "alienbleu2.png",     "alienvert2.png",     "alienrouge2.png", "alienjaune2.png",  "moon.png",
    "base.png",           "quorvel studio.png", "dr.png",          "drwin.png"};

const std::vector<std::string> kSoundFiles = {
    "tir2.wav",         "rate.wav",       "playerexp.wav", "player_fire.wav", "musicscore.wav",
    "music.wav",        "gameover.wav",   "riduva2.wav",   "exploboss.wav",   "decollage.wav",
    "boulettes.wav",    "boulettes2.wav", "bossfinal.wav", "bonus.wav",       "beep.wav",
    "at.wav",           "angoisse.wav",   "angoisse2.wav", "alienexp.wav",    "alien_sound.wav",
    "alien_sound2.wav", "alien_fire.wav", "bg.wav"};

std::string default_score_file() {
  std::string s;
  for (int v = 1000; v >= 100; v -= 100) s += " " + std::to_string(v) + " \r\n";
  return s;
}

void write_block_picture(const fs::path& path) {
  // File colours: 0 black, 1 light red, 2 white, 3 transparent (top-left corner).
  const std::vector<Rgb> colors = {{0, 0, 0}, {255, 85, 85}, {255, 255, 255}, {9, 9, 9}};
  const int w = 10, h = 8;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y * w + x)] = x == 0 && y == 0 ? 3
                                           : (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                                               ? 0
                                               : uint8_t(1 + (x + y) % 2);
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
  const std::string wav = wav_bytes();
  for (const std::string& name : kSoundFiles) write_file(data / name, wav);
  write_file(data / "score.txt", default_score_file());
}

}  // namespace valkore::testing
