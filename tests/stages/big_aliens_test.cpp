// The big aliens of stages 3 and 6, block by block and frame by frame.
#include "game/stages/big_aliens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/stage_fixture.h"

namespace valkore::testing {
namespace {

using namespace big_aliens_colour;

class BigAliens : public BigAliensStageTest {
 protected:
  // n aliens in slots 1..n, all gone until placed; the ship at its start.
  void lone_aliens(int n) {
    g.level = 1;
    g.enemy_count = n;
    g.enemies_left = n;
    g.formation_dir = 1;
    g.player_x = 160;
    g.player_y = 270;
    for (int k = 1; k <= 100; ++k) g.enemy_state(k) = 0;
  }
  void place(int k, double state, double x, double y) {
    g.enemy_state(k) = state;
    g.enemy_x(k) = x;
    g.enemy_y(k) = y;
  }
};

// Where a shot's corner lies against an alien's corner, and what takes it.
enum class Takes { kill, armour, nothing };

TEST_F(BigAliens, ShotZones) {
  struct Case {
    double alien_x, shot_x, dy;
    Takes takes;
  };
  const Case cases[] = {
      {0, 10, 21, Takes::kill},  // weak spot, inner corner
      {0, 17, 27, Takes::kill},  // weak spot, outer corner
      {0, 13, 24, Takes::kill},
      {0.5, 10, 21, Takes::kill},   // dx 9.5: overlaps the left armour, still a
                                    // kill
      {0.5, 18, 27, Takes::kill},   // dx 17.5: overlaps the right armour
      {0, 9, 21, Takes::armour},    // left armour beside the weak spot
      {0, 18, 21, Takes::armour},   // right armour beside the weak spot
      {0, 10, 28, Takes::nothing},  // below the alien
      {0, 1, 1, Takes::armour},
      {0, 27, 27, Takes::armour},
      {0, 5, 10, Takes::armour},
      {0, 20, 10, Takes::armour},
      {0, 10, 20, Takes::nothing},  // the upper centre stops nothing
      {0, 17, 5, Takes::nothing},
      {0, 13, 1, Takes::nothing},
      {0, 0, 10, Takes::nothing},   // dx 0
      {0, 28, 10, Takes::nothing},  // dx 28
      {0, 5, 0, Takes::nothing},    // dy 0
      {0, 5, 28, Takes::nothing},   // dy 28
      {0, 13, 28, Takes::nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "alien x " << c.alien_x << ", shot x " << c.shot_x << ", dy " << c.dy);
    lone_aliens(1);
    place(1, 1, 100 + c.alien_x, 100);
    g.score = 0;
    g.shot_active = 1;
    g.shot_x = 100 + c.shot_x;
    g.shot_y = 100 + c.dy;
    const int booms = plays(g.snd_alien_explosion), misses = plays(g.snd_missed);
    big_alien_hits();
    EXPECT_EQ(double(g.shot_active), c.takes == Takes::nothing ? 1 : 0);
    EXPECT_EQ(double(g.enemy_state(1)), c.takes == Takes::kill ? 4 : 1);
    EXPECT_EQ(double(g.score), c.takes == Takes::kill ? 200 : 0);
    EXPECT_EQ(plays(g.snd_alien_explosion) - booms, c.takes == Takes::kill ? 1 : 0);
    EXPECT_EQ(plays(g.snd_missed) - misses, c.takes == Takes::armour ? 1 : 0);
    if (c.takes == Takes::kill) {
      EXPECT_EQ(double(g.enemy_explosion(1)), 1);
    }
  }
}

TEST_F(BigAliens, OnlyAliensOnScreenCanBeShot) {
  const struct {
    double state;
    bool killed;
  } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "state " << c.state);
    lone_aliens(1);
    place(1, c.state, 100, 100);
    g.shot_active = 1;
    g.shot_x = 113;
    g.shot_y = 124;
    big_alien_hits();
    EXPECT_EQ(double(g.shot_active), c.killed ? 0 : 1);
    EXPECT_EQ(double(g.enemy_state(1)), c.killed ? 4 : c.state);
  }
}

TEST_F(BigAliens, LowestSlotTakesAShotTouchingTwo) {
  lone_aliens(2);
  place(1, 1, 105, 100);  // the shot lies in its left armour
  place(2, 1, 96, 100);   // and in this one's weak spot
  g.shot_active = 1;
  g.shot_x = 110;
  g.shot_y = 121;
  big_alien_hits();
  EXPECT_EQ(double(g.shot_active), 0);
  EXPECT_EQ(plays(g.snd_missed), 1);
  EXPECT_EQ(plays(g.snd_alien_explosion), 0);
  EXPECT_EQ(double(g.enemy_state(2)), 1);
}

TEST_F(BigAliens, PointsByHeight) {
  const struct {
    double y, points;
  } cases[] = {{70, 200}, {150, 200}, {150.5, 100}, {200, 100}, {-10, 200}, {265, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "y " << c.y);
    lone_aliens(1);
    place(1, 1, 100, c.y);
    g.score = 1000;
    g.shot_active = 1;
    g.shot_x = 113;
    g.shot_y = c.y + 24;
    big_alien_hits();
    EXPECT_EQ(double(g.score), 1000 + c.points);
  }
}

TEST_F(BigAliens, SwayTurnsOnTheEdgesWithTheSlotSetOnTheEdge) {
  // The turn is in force at once: slot 3 moves the new way, slot 1 moved the old way.
  lone_aliens(3);
  place(1, 1, 100, 70);
  place(2, 1, 288.8f, 70);
  place(3, 1, 200, 70);
  big_alien_step();
  EXPECT_EQ(double(g.enemy_x(1)), 100.5);
  EXPECT_EQ(double(g.enemy_x(2)), 289);
  EXPECT_EQ(double(g.enemy_x(3)), 199.5);
  EXPECT_EQ(double(g.formation_dir), -1);

  place(2, 1, 1.2f, 70);
  big_alien_step();
  EXPECT_EQ(double(g.enemy_x(1)), 100);
  EXPECT_EQ(double(g.enemy_x(2)), 1);
  EXPECT_EQ(double(g.enemy_x(3)), 200);
  EXPECT_EQ(double(g.formation_dir), 1);

  // Standing on an edge turns nothing; exploding and gone aliens do not move.
  place(1, 4, 289, 70);
  place(2, 0, 1, 70);
  place(3, 1, 289, 70);
  g.formation_dir = -1;
  big_alien_step();
  EXPECT_EQ(double(g.formation_dir), -1);
  EXPECT_EQ(double(g.enemy_x(1)), 289);
  EXPECT_EQ(double(g.enemy_x(2)), 1);
  EXPECT_EQ(double(g.enemy_x(3)), 288.5);
}

TEST_F(BigAliens, DivingIntoAnEdgeTurnsTheFormationEveryFrame) {
  lone_aliens(1);
  place(1, 2, 288.9f, 150);
  g.enemy_dive_dx(1) = 1;
  for (int frame = 0; frame < 5; ++frame) {
    g.formation_dir = 1;
    big_alien_step();
    EXPECT_EQ(double(g.enemy_x(1)), 289);
    EXPECT_EQ(double(g.formation_dir), -1);
  }
  EXPECT_EQ(double(g.enemy_dive_dx(1)), 1);
}

TEST_F(BigAliens, SinkingStopsAtY200) {
  lone_aliens(1);
  g.level = 5;
  place(1, 1, 100, 199.98f);
  for (int frame = 0; frame < 3; ++frame) {
    big_alien_step();
    ASSERT_EQ(double(g.enemy_state(1)), 1);
    EXPECT_EQ(double(g.enemy_y(1)), 200);
  }
}

TEST_F(BigAliens, DiveLeavesAt330AndReentersFromMinus30To50) {
  lone_aliens(1);
  place(1, 2, 100, 329.5);
  g.enemy_dive_dx(1) = 1;
  big_alien_step();
  EXPECT_EQ(double(g.enemy_state(1)), 3);
  EXPECT_EQ(double(g.enemy_y(1)), -29.5);  // the first re-entry step in the same frame
  const Num x = g.enemy_x(1);
  EXPECT_EQ(double(x), double(Num(100 + 1.0 / 3)));
  int steps = 1;
  while (g.enemy_state(1) == 3 && steps < 1000) {
    big_alien_step();
    ++steps;
    if (g.enemy_state(1) == 3) {
      EXPECT_LE(double(g.enemy_y(1)), 50);
    }
  }
  EXPECT_EQ(steps, 161);  // -29.5 to 50 in half pixels, then back in the formation
  EXPECT_EQ(double(g.enemy_state(1)), 1);
  EXPECT_EQ(double(g.enemy_y(1)), 50);
  EXPECT_EQ(double(g.enemy_x(1)), double(x));
  big_alien_step();  // sways and sinks again from the next frame
  EXPECT_EQ(double(g.enemy_y(1)), double(Num(50 + 0.01)));
  EXPECT_EQ(double(g.enemy_x(1)), double(Num(x + 0.5)));
}

TEST_F(BigAliens, RamZone) {
  const struct {
    double dx, dy, invulnerable;
    bool rams;
  } cases[] = {
      {0, 0, 0, true},   {-13.5, 0, 0, true}, {7.5, 0, 0, true},  {0, -13.5, 0, true},
      {0, 9.5, 0, true}, {-14, 0, 0, false},  {8, 0, 0, false},   {0, -14, 0, false},
      {0, 10, 0, false}, {0, 0, 1, false},    {0, 0, 180, false},
  };
  for (const auto& c : cases) {
    for (double state : {1, 2, 3, 4}) {
      SCOPED_TRACE(::testing::Message() << "dx " << c.dx << ", dy " << c.dy << ", invulnerable "
                                        << c.invulnerable << ", state " << state);
      lone_aliens(1);
      place(1, state, 160 - c.dx, 270 - c.dy);
      g.invulnerable_timer = c.invulnerable;
      g.player_explosion = 0;
      const int booms = plays(g.snd_player_explosion);
      big_alien_ram();
      EXPECT_EQ(double(g.enemy_state(1)), c.rams ? 3 : state);
      EXPECT_EQ(double(g.player_explosion), c.rams ? 1 : 0);
      EXPECT_EQ(plays(g.snd_player_explosion) - booms, c.rams ? 1 : 0);
    }
  }
  // A gone alien never rams; a ram on the exploding ship starts its explosion over.
  lone_aliens(1);
  place(1, 0, 160, 270);
  big_alien_ram();
  EXPECT_EQ(double(g.player_explosion), 0);
  place(1, 2, 160, 270);
  g.invulnerable_timer = 0;
  g.player_explosion = 3.5;
  const int booms = plays(g.snd_player_explosion);
  big_alien_ram();
  EXPECT_EQ(double(g.player_explosion), 1);
  EXPECT_EQ(plays(g.snd_player_explosion) - booms, 1);
}

TEST_F(BigAliens, RammedAliensRejoinTheFormationAtY50) {
  start_stage(3, 1);
  ASSERT_EQ(section, Section::stage3_6_loop);
  hide_stars();
  // Slot 1 dives into the ship; slot 2 exploded during its dive and touches it too.
  g.enemy_state(1) = 2;
  g.enemy_x(1) = 160;
  g.enemy_y(1) = 265;
  g.enemy_dive_dx(1) = 1;
  g.enemy_state(2) = 4;
  g.enemy_x(2) = 155;
  g.enemy_y(2) = 262;
  g.enemy_explosion(2) = 3;
  frame();
  EXPECT_EQ(double(g.enemy_state(1)), 3);
  EXPECT_EQ(double(g.enemy_state(2)), 3);
  EXPECT_EQ(double(g.player_explosion), double(Num(1 + 0.1)));  // hit, then its first explosion step
  EXPECT_EQ(plays(g.snd_player_explosion), 2);
  // Both drawn as aliens again in the ram's frame, above the ship's explosion.
  const int seen = drawn_pixel(157, 263);
  EXPECT_TRUE(seen == kBigAlien1 || seen == kBigAlien2) << seen;
  frame();
  for (int k : {1, 2}) {
    EXPECT_EQ(double(g.enemy_state(k)), 1);
    EXPECT_EQ(double(g.enemy_y(k)), 50);
  }
  EXPECT_EQ(double(g.enemy_x(2)), 155);
  EXPECT_EQ(double(g.enemies_left), 2);
  EXPECT_EQ(double(g.enemy_explosion(2)), 3);  // its explosion stopped where it was
}

TEST_F(BigAliens, ExplodingAliensStillFire) {
  lone_aliens(1);
  place(1, 4, 100, 100);
  g.enemy_explosion(1) = 2;
  int fired = 0;
  for (int frame = 0; frame < 20000 && !fired; ++frame) {
    big_alien_step();
    for (int j = 1; j <= 10; ++j) {
      if (g.eshot_active(j) == 1) fired = j;
    }
  }
  ASSERT_NE(fired, 0);
  EXPECT_EQ(double(g.eshot_x(fired)), 114);
  EXPECT_EQ(double(g.eshot_y(fired)), 123);
  EXPECT_TRUE(g.eshot_dx(fired) == 0 || g.eshot_dx(fired) == 1);
  EXPECT_EQ(double(g.enemy_x(1)), 100);  // it does not move
  EXPECT_EQ(double(g.enemy_y(1)), 100);
}

TEST_F(BigAliens, NoShotWhileAllTenSlotsAreBusy) {
  lone_aliens(2);
  place(1, 1, 100, 70);
  place(2, 1, 150, 70);
  for (int j = 1; j <= 10; ++j) {
    g.eshot_active(j) = 1;
    g.eshot_x(j) = 10 * j;
    g.eshot_y(j) = 5;
  }
  for (int frame = 0; frame < 3000; ++frame) big_alien_step();
  for (int j = 1; j <= 10; ++j) {
    EXPECT_EQ(double(g.eshot_x(j)), 10 * j);
    EXPECT_EQ(double(g.eshot_y(j)), 5);
  }
}

TEST_F(BigAliens, ShotsDriftAndLeaveOnlyAtTheBottom) {
  lone_aliens(0);
  const struct { double x, y, dx; } shots[] = {{0.5, 100, -1}, {318, 100, 1}, {50, 299.5, 0}, {60, 299, 0}};
  for (int j = 1; j <= 4; ++j) {
    g.eshot_active(j) = 1;
    g.eshot_x(j) = shots[j - 1].x;
    g.eshot_y(j) = shots[j - 1].y;
    g.eshot_dx(j) = shots[j - 1].dx;
  }
  big_alien_shots_step();
  EXPECT_EQ(double(g.eshot_x(1)), double(Num(0.5 - 0.2)));
  EXPECT_EQ(double(g.eshot_y(1)), 101);
  EXPECT_EQ(double(g.eshot_x(2)), double(Num(318 + 0.2)));
  EXPECT_EQ(double(g.eshot_active(3)), 0);  // past y 300
  EXPECT_EQ(double(g.eshot_active(4)), 1);  // y 300 is still on the screen
  EXPECT_EQ(double(g.eshot_x(4)), 60);
  for (int frame = 0; frame < 60; ++frame) big_alien_shots_step();
  EXPECT_EQ(double(g.eshot_active(1)), 1);  // off the left side, still in flight
  EXPECT_LT(double(g.eshot_x(1)), -11);
  EXPECT_EQ(double(g.eshot_active(2)), 1);
  EXPECT_GT(double(g.eshot_x(2)), 329);
  EXPECT_EQ(double(g.eshot_active(4)), 0);
}

TEST_F(BigAliens, EveryShotSlotIsTestedAgainstTheShip) {
  lone_aliens(0);
  g.eshot_active(10) = 1;
  g.eshot_x(10) = 165;
  g.eshot_y(10) = 265;
  g.eshot_dx(10) = 0;
  big_alien_shots_step();
  EXPECT_EQ(double(g.eshot_active(10)), 0);
  EXPECT_EQ(double(g.player_explosion), 1);
  EXPECT_EQ(plays(g.snd_player_explosion), 1);
}

TEST_F(BigAliens, NoDiveAtLevel1BeforeFrame4999) {
  start_stage(3, 1);
  ASSERT_EQ(section, Section::stage3_6_loop);
  int frame_no = 0;
  int first_low = 0, first_dive = 0;
  while (frame_no < 30000 && !first_dive) {
    const Num prev_x = g.enemy_x(1), prev_y = g.enemy_y(1), prev_x2 = g.enemy_x(2), prev_y2 = g.enemy_y(2);
    g.invulnerable_timer = 2;  // keeps the ship out of the way
    frame();
    ASSERT_EQ(section, Section::stage3_6_loop);
    ++frame_no;
    if (!first_low && g.enemy_y(1) > 120) first_low = frame_no;
    for (int k : {1, 2}) {
      if (g.enemy_state(k) != 2) continue;
      first_dive = frame_no;
      // The dive's first step follows its sway and sinking in the same frame.
      const Num px = k == 1 ? prev_x : prev_x2, py = k == 1 ? prev_y : prev_y2;
      const double d = g.enemy_dive_dx(k);
      EXPECT_TRUE(d == 1 || d == -1);
      EXPECT_EQ(double(g.enemy_y(k)), double(Num(Num(py + 0.01) + 1)));
      const Num x = Num(Num(px + d / 2) + d / 3);
      if (x > 1 && x < 289) {
        EXPECT_EQ(double(g.enemy_x(k)), double(x));
      }
    }
  }
  EXPECT_EQ(first_low, 4999);
  EXPECT_GE(first_dive, 4999);
  EXPECT_NE(first_dive, 0);
}

// The dive roll is drawn only for an alien of the formation below y 120, after
// its sway and sinking: at level 1 none is (one row at y 70); from level 2 the
// second row starts at y 120 and rolls from the first frame. Every alien then
// takes its fire and slot rolls, and a shot started its drift roll.
TEST_F(BigAliens, DiveRollsOnlyBelowY120FromTheFirstFrame) {
  for (int level : {1, 2, 5}) {
    SCOPED_TRACE(::testing::Message() << "level " << level);
    start_stage(3, level);
    std::vector<Num> y0;
    for (int i = 1; i <= g.enemy_count; ++i) y0.push_back(g.enemy_y(i));
    RandomMirror mirror;
    mirror.sync();
    frame();
    const std::vector<double> drawn = mirror.sync();
    size_t at = 0;
    int dive_rolls = 0;
    bool busy[11] = {};
    for (int i = 1; i <= g.enemy_count; ++i) {
      if (Num(y0[size_t(i - 1)] + level / 100.0) > 120) {
        ++dive_rolls;
        ++at;
      }
      ASSERT_GE(drawn.size(), at + 2);
      const bool two = std::floor(drawn[at] * 500 - 25 * level) == 2;
      const int slot = static_cast<int>(std::floor(drawn[at + 1] * 10)) + 1;
      at += 2;
      if (two && !busy[slot]) {
        busy[slot] = true;
        ++at;
      }
    }
    EXPECT_EQ(drawn.size(), at);
    const int cols[] = {2, 2, 3, 3, 4};
    const int low_rows[] = {0, 1, 1, 2, 2};  // rows at y 120 and 170
    EXPECT_EQ(dive_rolls, cols[level - 1] * low_rows[level - 1]);
  }
}

TEST_F(BigAliens, OwnPictureCyclePausesWhileExploding) {
  start_stage(3, 1);
  hide_stars();
  g.enemy_anim(1) = 97;
  for (int n = 1; n <= 105; ++n) {
    g.invulnerable_timer = 2;
    frame();
    const int want = (n <= 2 || n == 105) ? kBigAlien1 : kBigAlien2;
    ASSERT_EQ(drawn_pixel(g.enemy_x(1) + 3, g.enemy_y(1) + 3), want) << "frame " << n;
    if (n == 104) {
      EXPECT_EQ(double(g.enemy_anim(1)), 0);
    }
  }
  g.enemy_state(1) = 4;
  g.enemy_explosion(1) = 1;
  const double anim = g.enemy_anim(1);
  for (int n = 1; n <= 30; ++n) {
    g.invulnerable_timer = 2;
    frame();
    EXPECT_EQ(double(g.enemy_anim(1)), anim);
  }
}

TEST_F(BigAliens, LastExplosionClearsTheStageAndTheFlyOffStartsThatFrame) {
  start_stage(3, 1);
  hide_stars();
  g.enemy_state(2) = 0;
  g.enemies_left = 1;
  // Slot 1 moves to (30.5, 70.01) in the frame; the shot rises to (44, 94): its weak spot.
  g.shot_active = 1;
  g.shot_x = 44;
  g.shot_y = 96;
  frame();
  EXPECT_EQ(double(g.enemy_state(1)), 4);
  EXPECT_EQ(double(g.score), 200);
  EXPECT_EQ(plays(g.snd_alien_explosion), 1);
  // The explosion stands at the alien's own corner.
  EXPECT_EQ(drawn_pixel(g.enemy_x(1), g.enemy_y(1)), kExplosion1);
  EXPECT_NE(drawn_pixel(g.enemy_x(1) - 5, g.enemy_y(1) - 5), kExplosion1);
  for (int n = 2; n <= 48; ++n) {
    g.invulnerable_timer = 2;
    frame();
    ASSERT_EQ(double(g.stage_clear), 0) << "frame " << n;
  }
  EXPECT_EQ(drawn_pixel(g.enemy_x(1), g.enemy_y(1)), kExplosion1 + 4);
  g.invulnerable_timer = 2;
  frame();
  EXPECT_EQ(double(g.enemy_state(1)), 0);
  EXPECT_EQ(double(g.enemies_left), 0);
  EXPECT_EQ(double(g.stage_clear), 1);
  EXPECT_EQ(double(g.player_y), 269);
  EXPECT_EQ(host.frames_presented(), 49);
}

TEST_F(BigAliens, StagesThreeAndSixShareTheLoopAndTheirSetUp) {
  for (int level = 1; level <= 5; ++level) {
    for (int stage : {3, 6}) {
      SCOPED_TRACE(::testing::Message() << "level " << level << ", stage " << stage);
      start_stage(stage, level);
      EXPECT_EQ(section, Section::stage3_6_loop);
      const int counts[] = {2, 4, 6, 9, 12};
      EXPECT_EQ(double(g.enemy_count), counts[level - 1]);
      EXPECT_EQ(double(g.enemy_x(1)), 30);
      EXPECT_EQ(double(g.enemy_y(1)), 70);
    }
  }
}

// Stage 6 is stage 3 again: the same keys give the same play. Space is held
// always; the ship drifts right and left in a fixed rhythm.
TEST_F(BigAliens, StageSixPlaysLikeStageThree) {
  struct Outcome {
    int frames;
    double score;
    uint64_t digest;
  };
  const auto play = [this](int level, int stage) {
    restart();
    host.on_present = [this](int frame) { drift_keys(host, frame); };
    start_stage(stage, level);
    while (frame() && host.frames_presented() < 1500) {
    }
    host.on_present = nullptr;
    EXPECT_TRUE(host.boxes().empty());
    const Outcome o{host.frames_presented(), g.score, 0};
    g.stage = 0;  // the one value that tells the stages apart
    return Outcome{o.frames, o.score, digest(host)};
  };
  for (int level : {1, 5}) {
    SCOPED_TRACE(::testing::Message() << "level " << level);
    const Outcome three = play(level, 3);
    const Outcome six = play(level, 6);
    EXPECT_EQ(three.frames, six.frames);
    EXPECT_EQ(three.score, six.score);
    EXPECT_EQ(three.digest, six.digest);
  }
}

}  // namespace
}  // namespace valkore::testing
