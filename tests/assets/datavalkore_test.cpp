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
#include "game/state/assets.h"
#include "platform/headless/headless_host.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "vga.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(VALKORE_SOURCE_DIR) / "datavalkore";

// A file that cannot be opened reads as an empty vector, which fails the comparisons that use it.
std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The size each picture's places in the game call for, by its field (every
// slot of a table alike).
struct Expected {
  std::string_view field;
  int w, h;
  // For example, img_item at 4 by 4 with slack 4 accepts 0 to 8 pixels each way.
  int slack;     // pixels either way
  // For example, img_title passes with a width of 214 to 286 (286 * 3 / 4 = 214) and a height of
  // at most 146.
  bool at_most;  // w and h are bounds (and w at least 3/4 of it) rather than a target
};
const Expected kSizes[] = {
    {"img_title", 286, 146, 0, true},
    {"img_player", 15, 14, 0, false},
    {"img_alien_a", 9, 10, 0, false},
    {"img_alien_b", 9, 10, 0, false},
    {"img_alien_right", 9, 10, 0, false},
    {"img_alien_left", 9, 10, 0, false},
    {"img_saucer", 16, 14, 1, false},
    {"img_alien_core", 9, 10, 0, false},
    {"img_shot", 3, 8, 0, false},
    {"img_enemy_shot", 2, 7, 0, false},
    {"img_big_alien_shot", 3, 6, 0, false},
    {"img_explosion", 31, 31, 0, false},
    {"img_item", 4, 4, 4, false},
    {"img_big_alien", 28, 28, 0, false},
    {"img_final_boss", 237, 107, 0, false},
    {"img_barrier", 45, 5, 0, false},
    {"img_mothership", 151, 106, 0, false},
    {"img_reactor_left", 11, 11, 0, false},
    {"img_reactor_center", 11, 11, 0, false},
    {"img_reactor_right", 11, 11, 0, false},
    {"img_bullet", 8, 8, 0, false},
    {"img_green_bullet", 8, 8, 0, false},
    {"img_alien_blue", 11, 11, 0, false},
    {"img_alien_green", 11, 11, 0, false},
    {"img_alien_red", 11, 11, 0, false},
    {"img_alien_yellow", 11, 11, 0, false},
    {"img_moon", 320, 105, 0, false},
    {"img_pad", 45, 16, 2, false},
    {"img_studio_logo", 150, 150, 0, true},
    {"img_doctor", 100, 110, 0, true},
    {"img_doctor_win", 100, 110, 0, true},
};

// Null when the field has no entry; the test asserts on that.
const Expected* size_for(std::string_view field) {
  for (const Expected& e : kSizes)
    if (e.field == field) return &e;
  return nullptr;
}

// The file loaded into field(slot).
std::string file_of(std::string_view field, int slot) {
  // Takes the first entry with that field and slot. When none matches, it records a failure and
  // returns an empty name, so the test goes on to report the rest.
  for (const valkore::PictureEntry& e : valkore::kPictureFiles)
    if (e.field == field && e.slot == slot) return std::string(e.file);
  ADD_FAILURE() << "nothing loads " << field << "(" << slot << ")";
  return {};
}

// The generator's assets are made once per suite from the art directory, shared read-only by every
// TEST_F here, and freed in TearDownTestSuite.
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

// Runs the generator into a temporary directory named by this process's id. The test then checks
// three things: the set of names it makes equals the shipped set; that set equals what the game
// loads (every picture and sound file plus score.txt); and the files common to both match byte for
// byte.
TEST(Datavalkore, TheGeneratorRemakesEveryFileByteForByte) {
  const fs::path out = fs::temp_directory_path() / ("valkore-assetgen-" + std::to_string(::getpid()));
  fs::remove_all(out);
  const std::string cmd = std::string("\"") + ASSETGEN_EXE + "\" \"" + out.string() + "\" > /dev/null";
  // A nonzero status means the command failed, so nothing was compared.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::set<std::string> made, shipped;
  for (const auto& e : fs::directory_iterator(out)) made.insert(e.path().filename().string());
  for (const auto& e : fs::directory_iterator(kData)) shipped.insert(e.path().filename().string());
  EXPECT_EQ(made, shipped) << "datavalkore/ holds other files than the generator makes";
  std::set<std::string> loaded = {"score.txt"};
  for (const auto& e : valkore::kPictureFiles) loaded.insert(std::string(e.file));
  for (const auto& e : valkore::kSoundFiles) loaded.insert(std::string(e.file));
  EXPECT_EQ(made, loaded) << "the generator makes other files than the game loads";
  for (const auto& name : made) {
    // A made file that was not shipped is already reported by the set comparison, so it is skipped
    // here.
    if (!shipped.count(name)) continue;
    EXPECT_TRUE(read_file(out / name) == read_file(kData / name)) << name << " differs from the generator's";
  }
  fs::remove_all(out);
}

TEST(Datavalkore, TheHallOfFameStartsWithTenDefaultScores) {
  const auto bytes = read_file(kData / "score.txt");
  // Ten entries from 1000 down to 100, each written as a number between spaces and ended with CR
  // LF.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            " 1000 \r\n 900 \r\n 800 \r\n 700 \r\n 600 \r\n 500 \r\n 400 \r\n 300 \r\n 200 \r\n 100 \r\n");
}

TEST(Datavalkore, PicturesLoadThroughLoadPictureWithTheirSizes) {
  valkore::HeadlessHost host;
  // Installs the headless host, so load_picture and picture work without a display.
  valkore::start_headless(host);
  for (const valkore::PictureEntry& p : valkore::kPictureFiles) {
    SCOPED_TRACE(std::string(p.file));
    const Expected* e = size_for(p.field);
    ASSERT_NE(e, nullptr) << "no size for " << p.field;
    const valkore::Num handle = valkore::load_picture((kData / p.file).string());
    // A handle of -1 means the load failed.
    ASSERT_NE(static_cast<double>(handle), -1.0);
    const valkore::Image* img = valkore::picture(static_cast<int>(handle));
    ASSERT_NE(img, nullptr);
    if (e->at_most) {
      EXPECT_LE(img->width, e->w);
      EXPECT_LE(img->height, e->h);
      EXPECT_GE(img->width, e->w * 3 / 4);
    } else {
      EXPECT_NEAR(img->width, e->w, e->slack);
      EXPECT_NEAR(img->height, e->h, e->slack);
    }
    // No pixel of the file is transparent: the game chooses what not to draw.
    EXPECT_EQ(img->transparent, -1);
  }
  // The reverse check: every size in kSizes belongs to a field that something loads.
  for (const Expected& e : kSizes)
    EXPECT_TRUE(std::any_of(valkore::kPictureFiles.begin(), valkore::kPictureFiles.end(),
                            [&](const auto& p) { return p.field == e.field; }))
        << "a size for " << e.field << ", which nothing loads";
  // None of the loads raised a box on the headless host.
  EXPECT_TRUE(host.boxes().empty());
}

TEST(Datavalkore, KeyedPicturesAreBlackWhereEmptyAndReactorOverlaysCoverWithBlack) {
  valkore::HeadlessHost host;
  valkore::start_headless(host);
  for (const valkore::PictureEntry& p : valkore::kPictureFiles) {
    SCOPED_TRACE(std::string(p.file));
    const valkore::Image* img =
        valkore::picture(static_cast<int>(valkore::load_picture((kData / p.file).string())));
    ASSERT_NE(img, nullptr);
    const int w = img->width, h = img->height;
    // Counts how many of the four corners hold palette index 0.
    const int corners_black = (img->at(0, 0) == 0) + (img->at(w - 1, 0) == 0) + (img->at(0, h - 1) == 0) +
                              (img->at(w - 1, h - 1) == 0);
    const auto drawn =
        std::count_if(img->pixels.begin(), img->pixels.end(), [](uint8_t px) { return px != 0; });
    // Keyed pictures need at least one black corner and at least one drawn pixel. The others (the
    // reactor overlays) need a black centre and no black corner.
    if (p.keyed) {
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
  // The generator's pictures and kPictureFiles correspond one to one in order, so index i compares
  // the same picture in both.
  ASSERT_EQ(assets().pictures.size(), valkore::kPictureFiles.size());
  for (size_t i = 0; i < assets().pictures.size(); ++i) {
    const auto& p = assets().pictures[i];
    SCOPED_TRACE(p.name);
    EXPECT_EQ(p.name, valkore::kPictureFiles[i].file) << "loading order";
    const valkore::Image* img =
        valkore::picture(static_cast<int>(valkore::load_picture((kData / p.name).string())));
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->width, p.canvas.w);
    ASSERT_EQ(img->height, p.canvas.h);
    // Every pixel must hold the same palette index the generator drew.
    EXPECT_TRUE(img->pixels == p.canvas.px);
    EXPECT_EQ(p.keyed, valkore::kPictureFiles[i].keyed);
  }
}

TEST_F(GeneratedData, SoundsComeInLoadingOrder) {
  ASSERT_EQ(assets().sounds.size(), valkore::kSoundFiles.size());
  for (size_t i = 0; i < assets().sounds.size(); ++i)
    EXPECT_EQ(assets().sounds[i].name, valkore::kSoundFiles[i].file);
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
  // The two frames of every two-frame table, and the plain aliens' pair.
  std::vector<std::pair<std::string, std::string>> pairs = {
      {file_of("img_alien_a", 0), file_of("img_alien_b", 0)}};
  // A table with a slot 2 and no slot 3 is a two-frame table, and its slot 1 and slot 2 files are
  // paired.
  for (const valkore::PictureEntry& p : valkore::kPictureFiles)
    if (p.slot == 2 && std::none_of(valkore::kPictureFiles.begin(), valkore::kPictureFiles.end(),
                                    [&](const auto& q) { return q.field == p.field && q.slot == 3; }))
      pairs.push_back({file_of(p.field, 1), std::string(p.file)});
  // The alien pair plus one pair for each two-frame table found.
  ASSERT_EQ(pairs.size(), 15u);
  auto find = [&](const std::string& n) -> const assetgen::Canvas& {
    for (const auto& p : assets().pictures)
      if (p.name == n) return p.canvas;
    ADD_FAILURE() << "no " << n;
    // After a failure, returns some valid canvas so the reference stays usable.
    return assets().pictures.front().canvas;
  };
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a + " and " + b);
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
    // At least 5 pixels must differ, and at least 4 percent of the first frame's drawn pixels. For
    // example, with 200 drawn pixels, 8 must differ.
    EXPECT_GE(differ * 100, drawn * 4) << differ << " of " << drawn << " pixels differ";
  }
  // The explosion grows over its first three pictures and fades over the last two.
  std::vector<size_t> area;
  // The explosion's pictures are slots 1 to 5; area counts the nonzero pixels of each.
  for (int frame = 1; frame <= 5; ++frame) {
    const auto& c = find(file_of("img_explosion", frame));
    area.push_back(
        static_cast<size_t>(std::count_if(c.px.begin(), c.px.end(), [](uint8_t p) { return p != 0; })));
  }
  EXPECT_LT(area[0], area[1]);
  EXPECT_LT(area[1], area[2]);
  EXPECT_GT(area[2], area[3]);
  EXPECT_GT(area[3], area[4]);
}
