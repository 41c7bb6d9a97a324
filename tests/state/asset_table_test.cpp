// The file tables of assets.def against the Assets record and the start-up
// loader: each entry names a real slot of a handle field, every handle
// field is loaded, and the pictures come out keyed as the table says.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "game/sections.h"
#include "game/state/assets.h"
#include "game/state/state.h"
#include "platform/headless/headless_host.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace valkore {
namespace {

bool is_handle(const std::string& name) { return name.rfind("img_", 0) == 0 || name.rfind("snd_", 0) == 0; }

TEST(AssetTable, EveryEntryNamesOneSlotOfAHandleField) {
  std::set<std::pair<std::string, int>> slots;
  std::set<std::string_view> files;
  auto check = [&](std::string_view field, int slot, std::string_view file) {
    SCOPED_TRACE(std::string(file));
    const FieldRef* f = find_field(std::string(field));
    ASSERT_NE(f, nullptr) << field << " is no game value";
    EXPECT_TRUE(is_handle(f->name));
    if (f->last == 0)
      EXPECT_EQ(slot, 0) << field << " is a single value";
    else
      EXPECT_TRUE(slot >= 1 && slot <= f->last) << field << " has no slot " << slot;
    EXPECT_TRUE(slots.insert({f->name, slot}).second) << field << "(" << slot << ") loaded twice";
    EXPECT_TRUE(files.insert(file).second) << "loaded twice";
  };
  for (const PictureEntry& e : kPictureFiles) {
    EXPECT_TRUE(e.field.starts_with("img_")) << e.field;
    check(e.field, e.slot, e.file);
  }
  for (const SoundEntry& e : kSoundFiles) {
    EXPECT_TRUE(e.field.starts_with("snd_")) << e.field;
    check(e.field, 0, e.file);
  }
  // And the other way: no handle field that nothing loads.
  for (const FieldRef& f : world_fields()) {
    if (!is_handle(f.name)) continue;
    EXPECT_TRUE(slots.count({f.name, f.last == 0 ? 0 : 1})) << f.name << " is loaded by no entry";
  }
  EXPECT_EQ(kPictureFiles.size(), 49u);
  EXPECT_EQ(kSoundFiles.size(), 23u);
}

// The shipped datavalkore/ as the program's folder, on the headless host.
class StartUpWithShippedData : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(VALKORE_SOURCE_DIR);
    start_headless(host_);
    reset_world();
  }
  void TearDown() override { fs::current_path(old_); }

  fs::path old_;
  HeadlessHost host_;
};

TEST_F(StartUpWithShippedData, PicturesLoadInTableOrderKeyedAsTheTableSays) {
  run_section(Section::screen_setup);
  run_section(Section::load_pictures);
  ASSERT_TRUE(host_.boxes().empty());
  double first = 0;
  for (size_t k = 0; k < kPictureFiles.size(); ++k) {
    const PictureEntry& e = kPictureFiles[k];
    SCOPED_TRACE(std::string(e.file));
    const FieldRef* f = find_field(std::string(e.field));
    ASSERT_NE(f, nullptr);
    const double handle = f->slot(e.slot);
    if (k == 0) first = handle;
    // Images are numbered downward as they are made.
    EXPECT_EQ(handle, first - static_cast<double>(k)) << "handles follow the table's order";
    const Image* img = picture(static_cast<int>(handle));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->transparent, e.keyed ? 0 : -1);
  }
}

}  // namespace
}  // namespace valkore
