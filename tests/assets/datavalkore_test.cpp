// The shipped datavalkore/: made by the generator byte for byte, loadable by
// the game's loaders, and fit for the places the game draws and plays it.
#include <SDL/SDL.h>
#include <SDL/SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "assetgen.h"
#include "platform/headless/headless_host.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "vga.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(VALKORE_SOURCE_DIR) / "datavalkore";

std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every picture in loading order with the size its places in the game call
// for, and whether the game keys its black.
struct Expected {
  const char* name;
  int w, h;
  int slack;  // pixels either way
  bool keyed;
};
const Expected kPictures[] = {
    {"drzorvavalkore.png", 286, 80, 0, true},  // width at most 286 (checked below), height free
    {"riduva.gif", 15, 14, 0, true},
    {"riduva2.gif", 15, 14, 0, true},
    {"alien.gif", 9, 10, 0, true},
    {"alien2.gif", 9, 10, 0, true},
    {"aliend.gif", 9, 10, 0, true},
    {"alieng.gif", 9, 10, 0, true},
    {"aliend2.gif", 9, 10, 0, true},
    {"alieng2.gif", 9, 10, 0, true},
    {"ovni.png", 16, 14, 1, true},
    {"alienc.gif", 9, 10, 0, true},
    {"alienc2.gif", 9, 10, 0, true},
    {"tir.gif", 3, 8, 0, true},
    {"tir2.gif", 3, 8, 0, true},
    {"tiren.gif", 2, 7, 0, true},
    {"tirenhead.png", 3, 6, 0, true},
    {"explo.gif", 31, 31, 0, true},
    {"explo2.gif", 31, 31, 0, true},
    {"explo3.gif", 31, 31, 0, true},
    {"explo4.gif", 31, 31, 0, true},
    {"explo5.gif", 31, 31, 0, true},
    {"item.gif", 4, 4, 4, true},
    {"grosalien.png", 28, 28, 0, true},
    {"grosalien2.png", 28, 28, 0, true},
    {"bossfinal.png", 237, 107, 0, true},
    {"bossfinal2.png", 237, 107, 0, true},
    {"barriere.png", 45, 5, 0, true},
    {"barriere2.png", 45, 5, 0, true},
    {"tresgrosboss.png", 151, 106, 0, true},
    {"tresgrosboss2.png", 151, 106, 0, true},
    {"reacteurg.png", 11, 11, 0, false},
    {"reacteurc.png", 11, 11, 0, false},
    {"reacteurd.png", 11, 11, 0, false},
    {"boulette.png", 8, 8, 0, true},
    {"boulette2.png", 8, 8, 0, true},
    {"bouletteverte.png", 8, 8, 0, true},
    {"alienbleu.png", 11, 11, 0, true},
    {"alienvert.png", 11, 11, 0, true},
    {"alienrouge.png", 11, 11, 0, true},
    {"alienjaune.png", 11, 11, 0, true},
    {"alienbleu2.png", 11, 11, 0, true},
    {"alienvert2.png", 11, 11, 0, true},
    {"alienrouge2.png", 11, 11, 0, true},
    {"alienjaune2.png", 11, 11, 0, true},
    {"moon.png", 320, 105, 0, true},
    {"base.png", 45, 16, 2, true},
    {"quorvel studio.png", 150, 150, 0, true},
    {"dr.png", 100, 110, 0, true},
    {"drwin.png", 100, 110, 0, true},
};
// Pictures whose size is an upper bound rather than a target.
bool bounded(const std::string& n) {
  return n == "drzorvavalkore.png" || n == "quorvel studio.png" || n == "dr.png" || n == "drwin.png";
}

const char* const kSoundNames[] = {"tir2.wav",         "rate.wav",       "playerexp.wav", "player_fire.wav",
                                   "musicscore.wav",   "music.wav",      "gameover.wav",  "riduva2.wav",
                                   "exploboss.wav",    "decollage.wav",  "boulettes.wav", "boulettes2.wav",
                                   "bossfinal.wav",    "bonus.wav",      "beep.wav",      "at.wav",
                                   "angoisse.wav",     "angoisse2.wav",  "alienexp.wav",  "alien_sound.wav",
                                   "alien_sound2.wav", "alien_fire.wav", "bg.wav"};

class GeneratedData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { assets_ = new assetgen::Assets(assetgen::make_assets(ASSETGEN_ART_DIR)); }
  static void TearDownTestSuite() {
    delete assets_;
    assets_ = nullptr;
  }
  static const assetgen::Assets& assets() { return *assets_; }

 private:
  static assetgen::Assets* assets_;
};
assetgen::Assets* GeneratedData::assets_ = nullptr;

}  // namespace

TEST(Datavalkore, TheGeneratorRemakesEveryFileByteForByte) {
  const fs::path out = fs::temp_directory_path() / ("valkore-assetgen-" + std::to_string(::getpid()));
  fs::remove_all(out);
  const std::string cmd = std::string("\"") + ASSETGEN_EXE + "\" \"" + out.string() + "\" > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::set<std::string> made, shipped;
  for (const auto& e : fs::directory_iterator(out)) made.insert(e.path().filename().string());
  for (const auto& e : fs::directory_iterator(kData)) shipped.insert(e.path().filename().string());
  EXPECT_EQ(made, shipped) << "datavalkore/ holds other files than the generator makes";
  EXPECT_EQ(made.size(), 49u + 23u + 1u);
  for (const auto& name : made) {
    if (!shipped.count(name)) continue;
    EXPECT_TRUE(read_file(out / name) == read_file(kData / name)) << name << " differs from the generator's";
  }
  fs::remove_all(out);
}

TEST(Datavalkore, TheHallOfFameStartsWithTenDefaultScores) {
  const auto bytes = read_file(kData / "score.txt");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            " 1000 \r\n 900 \r\n 800 \r\n 700 \r\n 600 \r\n 500 \r\n 400 \r\n 300 \r\n 200 \r\n 100 \r\n");
}

TEST(Datavalkore, PicturesLoadThroughLoadPictureWithTheirSizes) {
  valkore::HeadlessHost host;
  valkore::start_headless(host);
  for (const Expected& e : kPictures) {
    SCOPED_TRACE(e.name);
    const valkore::Num handle = valkore::load_picture((kData / e.name).string());
    ASSERT_NE(static_cast<double>(handle), -1.0);
    const valkore::Image* img = valkore::picture(static_cast<int>(handle));
    ASSERT_NE(img, nullptr);
    if (bounded(e.name)) {
      EXPECT_LE(img->width, e.w);
      EXPECT_LE(img->height, e.name == std::string("drzorvavalkore.png") ? 146 : e.h);
      EXPECT_GE(img->width, e.w * 3 / 4);
    } else {
      EXPECT_NEAR(img->width, e.w, e.slack);
      EXPECT_NEAR(img->height, e.h, e.slack);
    }
    // No pixel of the file is transparent: the game chooses what not to draw.
    EXPECT_EQ(img->transparent, -1);
  }
  EXPECT_TRUE(host.boxes().empty());
}

TEST(Datavalkore, KeyedPicturesAreBlackWhereEmptyAndReactorOverlaysCoverWithBlack) {
  valkore::HeadlessHost host;
  valkore::start_headless(host);
  for (const Expected& e : kPictures) {
    SCOPED_TRACE(e.name);
    const valkore::Image* img =
        valkore::picture(static_cast<int>(valkore::load_picture((kData / e.name).string())));
    ASSERT_NE(img, nullptr);
    const int w = img->width, h = img->height;
    const int corners_black = (img->at(0, 0) == 0) + (img->at(w - 1, 0) == 0) + (img->at(0, h - 1) == 0) +
                              (img->at(w - 1, h - 1) == 0);
    const auto drawn =
        std::count_if(img->pixels.begin(), img->pixels.end(), [](uint8_t p) { return p != 0; });
    if (e.keyed) {
      EXPECT_GE(corners_black, 1) << "the space around the shape should be black";
      EXPECT_GT(drawn, 0);
    } else {
      // Black in the middle (the burnt-out reactor), a drawn rim round it.
      EXPECT_EQ(img->at(w / 2, h / 2), 0);
      EXPECT_EQ(corners_black, 0);
    }
  }
}

TEST_F(GeneratedData, DecodedPicturesHoldExactlyTheColoursDrawn) {
  // Every pixel loads as the very palette entry it was drawn in; this also
  // checks the PNG and GIF writers against SDL_image's decoders.
  valkore::HeadlessHost host;
  valkore::start_headless(host);
  ASSERT_EQ(assets().pictures.size(), 49u);
  for (size_t i = 0; i < assets().pictures.size(); ++i) {
    const auto& p = assets().pictures[i];
    SCOPED_TRACE(p.name);
    EXPECT_EQ(p.name, kPictures[i].name) << "loading order";
    const valkore::Image* img =
        valkore::picture(static_cast<int>(valkore::load_picture((kData / p.name).string())));
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->width, p.canvas.w);
    ASSERT_EQ(img->height, p.canvas.h);
    EXPECT_TRUE(img->pixels == p.canvas.px);
    EXPECT_EQ(p.keyed, kPictures[i].keyed);
  }
}

TEST_F(GeneratedData, SoundsComeInLoadingOrder) {
  ASSERT_EQ(assets().sounds.size(), std::size(kSoundNames));
  for (size_t i = 0; i < assets().sounds.size(); ++i) EXPECT_EQ(assets().sounds[i].name, kSoundNames[i]);
}

TEST(Datavalkore, OurPaletteIsThePlatformsPalette) {
  const valkore::Palette& pal = valkore::vga_palette();
  for (int i = 0; i < 256; ++i) {
    const assetgen::Rgb c = assetgen::vga(i);
    EXPECT_EQ((valkore::Rgb{c.r, c.g, c.b}), pal[static_cast<size_t>(i)]) << "entry " << i;
  }
  // A few entries by value: blue, light red, white, a grey, the first hue.
  EXPECT_EQ(assetgen::vga(1), (assetgen::Rgb{0, 0, 170}));
  EXPECT_EQ(assetgen::vga(12), (assetgen::Rgb{255, 85, 85}));
  EXPECT_EQ(assetgen::vga(15), (assetgen::Rgb{255, 255, 255}));
  EXPECT_EQ(assetgen::vga(20), (assetgen::Rgb{57, 57, 57}));
  EXPECT_EQ(assetgen::vga(40), (assetgen::Rgb{255, 0, 0}));
}

TEST_F(GeneratedData, TwoFramePicturesDifferVisibly) {
  const std::pair<const char*, const char*> pairs[] = {
      {"riduva.gif", "riduva2.gif"},         {"alien.gif", "alien2.gif"},
      {"aliend.gif", "aliend2.gif"},         {"alieng.gif", "alieng2.gif"},
      {"alienc.gif", "alienc2.gif"},         {"tir.gif", "tir2.gif"},
      {"grosalien.png", "grosalien2.png"},   {"bossfinal.png", "bossfinal2.png"},
      {"barriere.png", "barriere2.png"},     {"tresgrosboss.png", "tresgrosboss2.png"},
      {"boulette.png", "boulette2.png"},     {"alienbleu.png", "alienbleu2.png"},
      {"alienvert.png", "alienvert2.png"},   {"alienrouge.png", "alienrouge2.png"},
      {"alienjaune.png", "alienjaune2.png"},
  };
  auto find = [&](const std::string& n) -> const assetgen::Canvas& {
    for (const auto& p : assets().pictures)
      if (p.name == n) return p.canvas;
    ADD_FAILURE() << "no " << n;
    return assets().pictures.front().canvas;
  };
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a);
    const auto& f1 = find(a);
    const auto& f2 = find(b);
    ASSERT_EQ(f1.w, f2.w);
    ASSERT_EQ(f1.h, f2.h);
    size_t differ = 0, drawn = 0;
    for (size_t i = 0; i < f1.px.size(); ++i) {
      differ += f1.px[i] != f2.px[i];
      drawn += f1.px[i] != 0;
    }
    EXPECT_GE(differ, 5u);
    EXPECT_GE(differ * 100, drawn * 4) << differ << " of " << drawn << " pixels differ";
  }
  // The explosion grows over its first three pictures and fades over the last two.
  std::vector<size_t> area;
  for (const char* n : {"explo.gif", "explo2.gif", "explo3.gif", "explo4.gif", "explo5.gif"}) {
    const auto& c = find(n);
    area.push_back(
        static_cast<size_t>(std::count_if(c.px.begin(), c.px.end(), [](uint8_t p) { return p != 0; })));
  }
  EXPECT_LT(area[0], area[1]);
  EXPECT_LT(area[1], area[2]);
  EXPECT_GT(area[2], area[3]);
  EXPECT_GT(area[3], area[4]);
}
