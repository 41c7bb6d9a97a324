// Writes every file of datavalkore/: the pictures, the sounds and the
// hall-of-fame file with its ten default scores.
#pragma once

#include <string>
#include <vector>

#include "encode.h"
#include "pictures.h"
#include "sounds.h"

namespace assetgen {

struct OutputFile {
  std::string name;
  Bytes bytes;
};

struct Assets {
  std::vector<PictureFile> pictures;
  std::vector<SoundFile> sounds;
};

Assets make_assets(const std::string& art_dir);
// The encoded files, pictures first, then sounds, then score.txt.
std::vector<OutputFile> encode_assets(const Assets& a);
// The default hall of fame: 1000, 900, ... 100, each line a blank, the
// digits, a blank and CR LF.
Bytes default_scores();
// Every picture doubled on one sheet, keyed black shown as a grey checker,
// with a few screens composed from them below.
Canvas contact_sheet(const Assets& a);

}  // namespace assetgen
