// The take-off: its fixed length, the climb, the texts, and no key acting.
#include "game/state/state.h"
#include "platform/platform.h"
#include "tests/flow/flow_support.h"

namespace valkore::testing {
namespace {

// Writes the pictures into the data folder before `start_up`, so the game's start finds and loads
// them. The two ship names end in `.gif` but hold PNG data.
class TakeoffTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    // Ship pictures are 15 by 15 in colour 14, so a ship drawn at (155, 275) covers 155..169
    // across and 275..289 down; the frame test checks those corners.
    write_solid_png((folder_.data() / "riduva.gif").string(), 15, 15, 14);
    write_solid_png((folder_.data() / "riduva2.gif").string(), 15, 15, 14);
    // The moon is 320 by 10 in colour 6, which the frame test finds on row 195 and at (319, 204),
    // so it spans rows 195..204.
    write_solid_png((folder_.data() / "moon.png").string(), 320, 10, 6);
    start_up();
  }
};

// The section presents a frame on each of passes 1..307, and pass 308 returns `stage_setup`
// without presenting one.
TEST_F(TakeoffTest, PresentsExactly307FramesAndHandsOverInPass308) {
  // Frames and sounds are counted from here, so only those of the take-off are compared.
  const int frames_before = host_.frames_presented();
  const size_t sounds_before = host_.sound_events().size();
  ASSERT_EQ(run_section(Section::takeoff_start), Section::takeoff_loop);
  // Starting the take-off adds exactly one sound event, a play of the take-off sound.
  ASSERT_EQ(host_.sound_events().size(), sounds_before + 1);
  EXPECT_EQ(host_.sound_events().back().op, HeadlessHost::SoundOp::play);
  EXPECT_EQ(host_.sound_events().back().handle, g.snd_takeoff);
  // player_y after each pass, as stored.
  const std::pair<int, double> climb[] = {{1, 275},      {100, 275},     {101, 274.095},  {102, 273.185},
                                          {200, 159.75}, {300, -5.4999}, {307, -18.9398}, {308, -20.8798}};
  // Index of the next checkpoint in `climb`; checkpoints are met in pass order. The steps between
  // them grow: 0.905 at pass 101, 0.91 at pass 102, and 1.94 from pass 307 to 308.
  size_t next = 0;
  for (int pass = 1; pass <= 308; ++pass) {
    const Section s = run_section(Section::takeoff_loop);
    ASSERT_EQ(s, pass < 308 ? Section::takeoff_loop : Section::stage_setup) << pass;
    // `std::min` keeps the count at 307 on pass 308, which proves the last pass presents nothing.
    ASSERT_EQ(host_.frames_presented() - frames_before, std::min(pass, 307)) << pass;
    EXPECT_EQ(g.player_x, 155);
    if (next < std::size(climb) && climb[next].first == pass) {
      // The tolerance of 1e-3 allows for the table's values being rounded to four decimals.
      EXPECT_NEAR(g.player_y, climb[next].second, 1e-3) << pass;
      ++next;
    }
  }
  // All eight checkpoints were reached, so none was skipped by a wrong pass number.
  EXPECT_EQ(next, std::size(climb));
  EXPECT_EQ(g.takeoff_timer, 308);
  EXPECT_NEAR(g.takeoff_accel, 1.54, 1e-4);
}

TEST_F(TakeoffTest, FirstFrameShowsTheShipOnTheMoon) {
  // Three lives, so the head-up display should draw exactly three icons.
  g.lives = 3;
  run_section(Section::takeoff_start);
  run_section(Section::takeoff_loop);
  const Image& img = host_.last_frame();
  // Every 7th column of row 195 must be the moon's colour 6.
  for (int x = 0; x < 320; x += 7) EXPECT_EQ(img.at(x, 195), 6) << x;
  EXPECT_EQ(img.at(319, 204), 6);
  EXPECT_EQ(img.at(155, 275), 14);
  EXPECT_EQ(img.at(169, 289), 14);
  // The ship's left edge is exactly column 155.
  EXPECT_NE(img.at(154, 275), 14);
  // The HUD's three life icons of 10 by 10 from x 10.
  for (int icon = 1; icon <= 3; ++icon) {
    EXPECT_EQ(img.at(10 * icon, 290), 14) << icon;
    EXPECT_EQ(img.at(10 * icon + 9, 299), 14) << icon;
  }
  // Column 40 is just past the third icon (30..39), so no fourth icon is drawn.
  EXPECT_NE(img.at(40, 295), 14);
}

TEST_F(TakeoffTest, RedAlertBlinksWithTheClockAndTheLevelStandsInColumn25) {
  for (double level : {1.0, 5.0}) {
    SCOPED_TRACE(level);
    // The level is set before `takeoff_start` so the section draws it from the start.
    g.level = level;
    run_section(Section::takeoff_start);
    for (int pass = 1; pass <= 40; ++pass) {
      run_section(Section::takeoff_loop);
      const Image& img = host_.last_frame();
      const bool alert = text_at(img, 8, 17, "RED ALERT!");
      // The alert is present on exactly the passes where `anim_frame` is 1, and absent otherwise.
      EXPECT_EQ(alert, g.anim_frame == 1) << pass;
      EXPECT_TRUE(text_at(img, 10, 18, "LEVEL")) << pass;
      // "LEVEL", its blank, the number text's blank, then the digit.
      EXPECT_TRUE(text_at(img, 10, 25, level == 1 ? "1" : "5")) << pass;
    }
  }
}

TEST_F(TakeoffTest, NoKeyActsDuringTheTakeoff) {
  // Keys are typed and held before the take-off starts, so they are present on every pass.
  host_.type("s");
  for (int code : {kKeyLeft, kKeyRight, kKeySpace, kKeyEsc}) host_.press(code);
  const size_t sounds_before = host_.sound_events().size();
  Section s = run_section(Section::takeoff_start);
  // Bounded at 308 passes, so a section that never leaves the loop still ends the test.
  for (int pass = 1; pass <= 308 && s == Section::takeoff_loop; ++pass) {
    s = run_section(s);  // Esc held: no stop here
    EXPECT_EQ(g.player_x, 155);
  }
  EXPECT_EQ(s, Section::stage_setup);
  EXPECT_EQ(host_.sound_events().size(), sounds_before + 1);  // the take-off sound only
  // The typed keys wait for the stage frames.
  EXPECT_EQ(host_.read_key(), "s");
}

}  // namespace
}  // namespace valkore::testing
