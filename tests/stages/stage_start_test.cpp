// The stage start: the formation of every kind of stage at every level, the
// random draws in their order, the stage reset and the dispatch.
#include <cmath>

#include "game/stages/stage_frame.h"
#include "tests/support/stage_fixture.h"

namespace valkore::testing {
namespace {

using StageStart = StageTest;

// For each stage kind and level 1 to 5, this checks the enemy count and every slot's position
// against the grid: x = pitch*c - 20 and y = y0 + pitch*r. For example, stage 3 level 1 (pitch 50,
// 2 by 1) puts slot 1 at (30, 70) and slot 2 at (80, 70).
TEST_F(StageStart, FormationSizesOfEveryStageKind) {
  struct Kind {
    int stage;
    double pitch, y0;
    std::vector<std::pair<int, int>> grid;  // columns x rows at levels 1..5
  };
  const std::vector<Kind> kinds = {
      {1, 20, 20, {{5, 3}, {6, 4}, {7, 5}, {8, 6}, {9, 6}}},
      {2, 20, 120, {{10, 2}, {11, 3}, {12, 3}, {12, 3}, {12, 3}}},
      {3, 50, 20, {{2, 1}, {2, 2}, {3, 2}, {3, 3}, {4, 3}}},
      {4, 20, 20, {{6, 4}, {7, 5}, {8, 5}, {9, 5}, {10, 5}}},
      {5, 20, 120, {{10, 2}, {11, 3}, {12, 3}, {12, 3}, {12, 3}}},
      {6, 50, 20, {{2, 1}, {2, 2}, {3, 2}, {3, 3}, {4, 3}}},
  };
  for (const Kind& k : kinds) {
    for (int level = 1; level <= 5; ++level) {
      SCOPED_TRACE(::testing::Message() << "stage " << k.stage << " level " << level);
      // Levels count from 1 and the grid from 0, so level 1 reads grid[0].
      const auto [cols, rows] = k.grid[static_cast<size_t>(level - 1)];
      g.level = level;
      g.stage = k.stage;
      stage_setup();
      // ASSERT ends the test on a count mismatch, before the slot loop reads positions for a grid
      // the stage did not build.
      ASSERT_EQ(g.enemy_count, cols * rows);
      EXPECT_EQ(g.enemies_left, cols * rows);
      for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
          // Slots are 1-based and row-major: with 5 columns, row 2 column 1 is slot 6.
          const int slot = (r - 1) * cols + c;
          EXPECT_EQ(g.enemy_x.at(slot), k.pitch * c - 20) << slot;
          EXPECT_EQ(g.enemy_y.at(slot), k.y0 + k.pitch * r) << slot;
        }
      }
      // Only stages 1 and 2 are checked for colours, each in 1..4.
      const bool coloured = k.stage == 1 || k.stage == 2;
      if (coloured) {
        for (int slot = 1; slot <= cols * rows; ++slot) {
          EXPECT_GE(g.enemy_color.at(slot), 1);
          EXPECT_LE(g.enemy_color.at(slot), 4);
        }
      }
    }
  }
  // Stages 7 and 8 leave the last formation as it was.
  g.level = 5;
  g.stage = 6;
  stage_setup();
  for (int stage : {7, 8}) {
    g.stage = stage;
    stage_setup();
    // The 12 and the coordinates come from stage 6 level 5, a 4 by 3 grid at pitch 50. Slot 12 is
    // column 4 of row 3, so x = 50*4 - 20 = 180 and y = 20 + 50*3 = 170.
    EXPECT_EQ(g.enemy_count, 12);
    EXPECT_EQ(g.enemies_left, 12);
    EXPECT_EQ(g.enemy_x.at(12), 180);
    EXPECT_EQ(g.enemy_y.at(12), 170);
  }
}

// The stage start must take its draws in a fixed order. Three per star (x, y, colour) for 100
// stars, then one colour per enemy of a coloured stage, then 100 animation values, and nothing
// more.
TEST_F(StageStart, RandomDrawsInTheirOrder) {
  struct Case {
    int stage, level, colours;
  };
  // colours is the enemy count of the coloured stages: stage 1 level 1 is 5*3 = 15, level 5 is 9*6
  // = 54, stage 2 level 3 is 12*3 = 36. Stages 4 and 8 draw no colours.
  const std::vector<Case> cases = {{1, 1, 15}, {1, 5, 54}, {2, 3, 36}, {4, 2, 0}, {8, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stage " << c.stage << " level " << c.level);
    // The sequence from the start of the generator...
    start_headless(host);
    // The vector starts with one unused element, so r[n] is the n-th draw of the generator.
    std::vector<double> r(1);
    for (int n = 0; n < 500; ++n) r.push_back(random_number());
    // ...and the same draws taken by one stage start.
    start_headless(host);
    reset_world();
    // Speeds are set beforehand and must come out unchanged, which shows the start draws none for
    // them.
    for (int i = 1; i <= 100; ++i) g.star_speed.at(i) = 1.16;
    g.stage = c.stage;
    g.level = c.level;
    stage_setup();
    for (int i = 1; i <= 100; ++i) {
      // Star i takes draws 3i-2, 3i-1 and 3i. Star 1 uses draws 1, 2 and 3.
      ASSERT_EQ(g.star_x.at(i), std::floor(r[3 * i - 2] * 319) + 1) << i;
      ASSERT_EQ(g.star_y.at(i), std::floor(r[3 * i - 1] * 299) + 1) << i;
      ASSERT_EQ(g.star_color.at(i), std::floor(r[3 * i] * 15) + 1) << i;
      ASSERT_EQ(g.star_speed.at(i), Num(1.16)) << i;  // speeds are the new game's
    }
    for (int k = 1; k <= c.colours; ++k) {
      ASSERT_EQ(g.enemy_color.at(k), std::floor(r[300 + k] * 4) + 1) << k;
    }
    for (int k = 1; k <= 100; ++k) {
      // The animation draws follow the colour draws. For stage 1 level 1 they are draws 316 to
      // 415.
      ASSERT_EQ(g.enemy_anim.at(k), std::floor(r[300 + c.colours + k] * 199) + 1) << k;
    }
    // The next draw must be number 400 + colours + 1, which proves the start took exactly 400 +
    // colours draws.
    EXPECT_EQ(random_number(), r[400 + c.colours + 1]);  // nothing more was drawn
  }
}

// Every slot of every world field is filled with 7, then stage 7 is started. Each per-stage value
// must be reset, and the listed other values must still hold 7.
TEST_F(StageStart, StageResetSetsEveryPerStageValue) {
  for (int level = 1; level <= 5; ++level) {
    SCOPED_TRACE(level);
    // Leftovers of an earlier stage everywhere.
    for (const FieldRef& f : world_fields()) {
      // Slot 0 is included, so single values (last 0) are covered too.
      for (int i = 0; i <= f.last; ++i) f.slot(i) = 7;
    }
    // Stage 7 keeps the last formation, so enemy_count stays at the 7 written above.
    g.stage = 7;
    g.level = level;
    stage_setup();
    for (int k = 1; k <= 100; ++k) {
      EXPECT_EQ(g.enemy_state.at(k), 1);
      EXPECT_EQ(g.enemy_left_part.at(k), 1);
      EXPECT_EQ(g.enemy_right_part.at(k), 1);
      EXPECT_GE(g.enemy_anim.at(k), 1);
      EXPECT_LE(g.enemy_anim.at(k), 199);
    }
    for (int k = 1; k <= 10; ++k) {
      EXPECT_EQ(g.eshot_active.at(k), 0);
      EXPECT_EQ(g.bullet_active.at(k), 0);
    }
    const std::vector<std::pair<const char*, double>> want = {
        {"formation_dir", 1},
        {"saucer_state", 0},
        {"boss_alive", 1},
        {"boss_wreck_timer", 0},
        {"formation_low", 0},
        {"reactor_left_hits", 0},
        {"reactor_right_hits", 0},
        {"reactor_center_hits", 0},
        {"reactor_left_explosion", 0},
        {"reactor_right_explosion", 0},
        {"reactor_center_explosion", 0},
        {"fboss_flash", 0},
        {"burst_active", 0},
        {"fboss_x", 42},
        {"fboss_y", 0},
        {"fboss_dx", 1},
        {"fboss_dy", 1},
        {"fboss_shield", 4},
        {"player_x", 160},
        {"player_y", 270},
        {"shot_active", 0},
        {"combo", 0},
        {"combo_color", 0},
        {"stage_clear", 0},
        {"stage_countdown", 500},
        {"invulnerable_timer", 0},
        // untouched by the stage start
        {"player_explosion", 7},
        {"enemy_count", 7},
        {"score", 7},
        {"lives", 7},
    };
    for (const auto& [name, value] : want) EXPECT_EQ(*find_field(name)->value, value) << name;
    // These are the float values nearest to 0.7, 0.9, 1.1, 1.3 and 1.5, for levels 1 to 5, so the
    // comparison can be exact.
    const float speeds[] = {0.699999988f, 0.899999976f, 1.10000002f, 1.29999995f, 1.5f};
    EXPECT_EQ(g.fboss_speed.v, speeds[level - 1]);
    // Star speeds are not part of the reset.
    EXPECT_EQ(g.star_speed.at(5), 7);
  }
}

// stage_setup always hands on to stage_dispatch. The dispatch picks the stage's loop and plays at
// most one entry sound.
TEST_F(StageStart, DispatchByStageWithTheEntrySounds) {
  struct Case {
    double stage;
    Section next;
    const char* sound;  // entry sound, or nullptr
  };
  // Stages outside 1..8 (0 and 9) and the non-integer 2.5 fall through to the stage 1 loop without
  // a sound.
  const std::vector<Case> cases = {
      {1, Section::stage1_loop, nullptr},          {2, Section::stage2_loop, "snd_anxiety"},
      {3, Section::stage3_6_loop, nullptr},        {4, Section::stage4_loop, nullptr},
      {5, Section::stage5_loop, "snd_anxiety2"},   {6, Section::stage3_6_loop, nullptr},
      {7, Section::stage7_loop, "snd_background"}, {8, Section::landing_start, nullptr},
      {0, Section::stage1_loop, nullptr},          {9, Section::stage1_loop, nullptr},
      {2.5, Section::stage1_loop, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    // The count of earlier events is taken first, so only sounds from this case are compared.
    const size_t before = host.sound_events().size();
    g.stage = c.stage;
    g.level = 1;
    EXPECT_EQ(stage_setup(), Section::stage_dispatch);
    EXPECT_EQ(stage_dispatch(), c.next);
    const auto& events = host.sound_events();
    if (c.sound == nullptr) {
      EXPECT_EQ(events.size(), before);
    } else {
      ASSERT_EQ(events.size(), before + 1);
      EXPECT_EQ(events.back().op, HeadlessHost::SoundOp::play);
      // The played handle must equal the value held in the sound field of that name.
      EXPECT_EQ(events.back().handle, *find_field(c.sound)->value);
    }
  }
}

}  // namespace
}  // namespace valkore::testing
