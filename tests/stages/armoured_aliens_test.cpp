// The armoured aliens and stage 4, block by block and frame by frame.
#include "game/stages/armoured_aliens.h"

#include <gtest/gtest.h>

#include "tests/support/stage_fixture.h"

namespace valkore::testing {
namespace {

using namespace big_aliens_colour;

// Fixture helpers that set the stage-4 game state directly, so a test can call
// armoured_alien_hits() or armoured_alien_draw() alone, or run whole frames after start_stage().
class Armoured : public BigAliensStageTest {
 protected:
  // One alien in slot 1 at (x, 100), the only slot in play.
  void lone_alien(double state, double x, bool left, bool right) {
    // Both counts go to 1 so that the hit and draw loops stop after slot 1 and find no other
    // alien.
    g.enemy_count = 1;
    g.enemies_left = 1;
    g.enemy_state(1) = state;
    g.enemy_x(1) = x;
    g.enemy_y(1) = 100;
    g.enemy_left_part(1) = left;
    g.enemy_right_part(1) = right;
  }
  void shoot(double x, double y) {
    g.shot_active = 1;
    g.shot_x = x;
    g.shot_y = y;
  }
  // Only slot k stays in play in a stage begun with start_stage().
  void only_slot(int k) {
    // Slots run from 1 to enemy_count, and state 0 takes a slot out of play. enemies_left is set
    // to match the one slot left, so removing that alien ends the stage.
    for (int s = 1; s <= g.enemy_count; ++s) {
      if (s != k) g.enemy_state(s) = 0;
    }
    g.enemies_left = 1;
  }
};

enum class Part { core, left, right, nothing };

TEST_F(Armoured, ShotZones) {
  struct Case {
    double alien_x, dx, dy;
    bool left, right;
    Part takes;
  };
  // With the alien at x 100 and y 100, the left part takes dx 0 and the right part takes dx 7 to
  // 8, each only while that part is there. The core takes dx 1 to 6 whatever parts remain. dy must
  // lie from 1 to 9, and dx -1, dx 9, dy 0 and dy 10 miss. With the alien at x 100.5, the same
  // zones hold for dx -0.5, 6.5 and 8.5.
  const Case cases[] = {
      {100, -1, 5, true, true, Part::nothing},  {100, 0, 5, true, true, Part::left},
      {100, 0, 5, false, true, Part::nothing},  // the left part gone, the shot passes
      {100, 1, 5, true, true, Part::core},      // the left part's zone never takes it here
      {100, 2, 1, true, true, Part::core},      {100, 3, 9, true, true, Part::core},
      {100, 6, 5, true, true, Part::core},    // nor the right part's here
      {100, 6, 5, false, false, Part::core},  // a stripped alien's core
      {100, 7, 5, true, true, Part::right},     {100, 8, 9, true, true, Part::right},
      {100, 7, 5, true, false, Part::nothing},  {100, 8, 5, false, false, Part::nothing},
      {100, 9, 5, true, true, Part::nothing},   {100, 3, 0, true, true, Part::nothing},  // dy 0
      {100, 3, 10, true, true, Part::nothing},                                           // dy 10
      {100, 0, 10, true, true, Part::nothing},  {100, 7, 0, true, true, Part::nothing},
      {100.5, -0.5, 5, true, true, Part::left},  // an alien on a half pixel
      {100.5, 6.5, 5, true, true, Part::core},  {100.5, 8.5, 5, true, true, Part::right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "alien x " << c.alien_x << ", dx " << c.dx << ", dy " << c.dy
                                      << ", parts " << c.left << c.right);
    // An alien with any part left is in state 1. With no part left it is stripped, in state 2.
    const double state = c.left || c.right ? 1 : 2;
    lone_alien(state, c.alien_x, c.left, c.right);
    shoot(c.alien_x + c.dx, 100 + c.dy);
    // The score is zeroed so that the points of this one hit can be read directly.
    g.score = 0;
    const int booms = plays(g.snd_alien_explosion);
    armoured_alien_hits();
    // Any hit, on a part or on the core, uses up the shot. A miss leaves the shot flying.
    EXPECT_EQ(double(g.shot_active), c.takes == Part::nothing ? 1 : 0);
    EXPECT_EQ(plays(g.snd_alien_explosion) - booms, c.takes == Part::core ? 1 : 0);
    switch (c.takes) {
      case Part::core:
        EXPECT_EQ(double(g.enemy_state(1)), 3);
        EXPECT_EQ(double(g.enemy_explosion(1)), 1);
        EXPECT_EQ(double(g.enemy_left_part(1)), 0);
        EXPECT_EQ(double(g.enemy_right_part(1)), 0);
        // A core hit scores 100 on an intact alien and 50 once it has lost a part.
        EXPECT_EQ(double(g.score), c.left && c.right ? 100 : 50);
        break;
      case Part::left:
      case Part::right:
        EXPECT_EQ(double(g.enemy_left_part(1)), c.takes == Part::left ? 0 : c.left);
        EXPECT_EQ(double(g.enemy_right_part(1)), c.takes == Part::right ? 0 : c.right);
        EXPECT_EQ(double(g.score), 10);
        break;
      case Part::nothing:
        EXPECT_EQ(double(g.enemy_state(1)), state);
        EXPECT_EQ(double(g.enemy_left_part(1)), c.left);
        EXPECT_EQ(double(g.enemy_right_part(1)), c.right);
        EXPECT_EQ(double(g.score), 0);
        break;
    }
  }
}

TEST_F(Armoured, OnlyAliveAndStrippedAliensCanBeShot) {
  // State 0 is a free slot and state 3 is an exploding alien. The shot at dx 3, dy 5 lies in the
  // core zone of both, yet neither takes it.
  for (double state : {0, 3}) {
    lone_alien(state, 100, false, false);
    shoot(103, 105);
    armoured_alien_hits();
    EXPECT_EQ(double(g.shot_active), 1) << "state " << state;
    EXPECT_EQ(double(g.enemy_state(1)), state);
  }
}

TEST_F(Armoured, PointsByTheOrderOfHits) {
  // The dx values that hit the core, the left part and the right part, taken from the zones above.
  const double core = 3, left = 0, right = 7;
  const struct {
    std::vector<double> hits;  // dx of each shot, one a frame
    // Points add up hit by hit: 10 for a part, then 100 or 50 for the core. So left then core
    // gives 10 + 50 = 60, and left, right, core gives 10 + 10 + 50 = 70. Losing both parts leaves
    // the alien in state 2.
    double points, end_state;
  } cases[] = {
      {{core}, 100, 3},
      {{left, core}, 60, 3},
      {{right, core}, 60, 3},
      {{left, right}, 20, 2},
      {{right, left}, 20, 2},
      {{left, right, core}, 70, 3},
      {{left, left, right}, 20, 2},  // the second shot at the lost part passes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "hits " << c.hits.size() << ", points " << c.points);
    lone_alien(1, 100, true, true);
    g.score = 0;
    for (double dx : c.hits) {
      shoot(100 + dx, 105);
      armoured_alien_hits();
    }
    EXPECT_EQ(double(g.score), c.points);
    EXPECT_EQ(double(g.enemy_state(1)), c.end_state);
  }
}

// The shot at (103, 105) is dx 3 from slot 1 and dx 5 from slot 2, the core of both. Slot 1 takes
// it and scores 50 as a stripped alien, and slot 2 is left untouched.
TEST_F(Armoured, LowestSlotTakesAShotTouchingTwo) {
  lone_alien(2, 100, false, false);  // a stripped alien falling past an alive one
  g.enemy_count = 2;
  g.enemy_state(2) = 1;
  g.enemy_x(2) = 98;
  g.enemy_y(2) = 100;
  g.enemy_left_part(2) = 1;
  g.enemy_right_part(2) = 1;
  shoot(103, 105);
  armoured_alien_hits();
  EXPECT_EQ(double(g.enemy_state(1)), 3);
  EXPECT_EQ(double(g.enemy_state(2)), 1);
  EXPECT_EQ(double(g.score), 50);
}

TEST_F(Armoured, PicturesByStateAndParts) {
  struct Case {
    double state;
    bool left, right;
    double anim_frame, anim_before;
    int colour;  // at the alien's corner
    double anim_after;
  };
  // With both parts, the picture follows enemy_anim, not anim_frame. An enemy_anim of 0 or 98 on
  // entry gives kAlienA, and 99 or 200 gives kAlienB. The counter steps by one each draw and goes
  // from 200 back to 0. With one part or none, anim_frame picks the picture and the counter stays.
  // State 0 draws nothing.
  const Case cases[] = {
      {1, true, true, 1, 0, kAlienA, 1},    {1, true, true, 2, 98, kAlienA, 99},
      {1, true, true, 1, 99, kAlienB, 100}, {1, true, true, 1, 200, kAlienB, 0},
      {1, false, true, 1, 50, kRight1, 50}, {1, false, true, 2, 50, kRight2, 50},
      {1, true, false, 1, 50, kLeft1, 50},  {1, true, false, 2, 50, kLeft2, 50},
      {2, false, false, 1, 50, kCore1, 50}, {2, false, false, 2, 50, kCore2, 50},
      {0, false, false, 1, 50, 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "state " << c.state << ", parts " << c.left << c.right
                                      << ", anim_frame " << c.anim_frame << ", enemy_anim " << c.anim_before);
    clear_screen(0);
    lone_alien(c.state, 100, c.left, c.right);
    g.anim_frame = c.anim_frame;
    g.enemy_anim(1) = c.anim_before;
    armoured_alien_draw();
    // Both the corner and (108, 109) are checked, so the picture covers at least nine pixels
    // across and ten down.
    EXPECT_EQ(drawn_pixel(100, 100), c.colour);
    EXPECT_EQ(drawn_pixel(108, 109), c.colour);
    EXPECT_EQ(double(g.enemy_anim(1)), c.anim_after);
  }
  // An explosion stands 10 up and left of the alien's corner.
  clear_screen(0);
  lone_alien(3, 100, false, false);
  g.enemy_explosion(1) = 1;
  armoured_alien_draw();
  EXPECT_EQ(drawn_pixel(90, 90), kExplosion1);
  // The explosion steps by 0.1 each draw. The expected value goes through Num so it rounds as the
  // game's value does.
  EXPECT_EQ(double(g.enemy_explosion(1)), double(Num(1 + 0.1)));
}

TEST_F(Armoured, StrippedInTheSameFrameAndFallingFromTheNext) {
  // Stage 4 at level 1 is begun for real, so one frame runs the sweep, the shot's rise, the hits
  // and the drawing in the game's own order.
  start_stage(4, 1);
  ASSERT_EQ(section, Section::stage4_loop);
  hide_stars();
  // With the left part gone, one hit on the right part strips the alien.
  g.enemy_left_part(1) = 0;
  // Slot 1 sweeps to (1/3, 40 + 1/75); the shot rises to (8, 45): its right part.
  shoot(8, 47);
  frame();
  EXPECT_EQ(double(g.enemy_state(1)), 2);
  EXPECT_EQ(double(g.score), 10);
  EXPECT_EQ(plays(g.snd_alien_explosion), 0);
  // In the frame it is stripped, the alien is already drawn as a core, with the picture chosen by
  // anim_frame.
  EXPECT_EQ(drawn_pixel(g.enemy_x(1) + 4, g.enemy_y(1) + 4), g.anim_frame == 1 ? kCore1 : kCore2);
  const Num x = g.enemy_x(1), y = g.enemy_y(1);
  EXPECT_EQ(double(y), double(Num(40 + 1.0 / 75)));
  Num fallen = y;
  // From the next frame on, a stripped alien falls 0.3 a frame and keeps its x.
  for (int n = 1; n <= 3; ++n) {
    frame();
    fallen += 0.3;
    EXPECT_EQ(double(g.enemy_x(1)), double(x));
    EXPECT_EQ(double(g.enemy_y(1)), double(fallen)) << n;
  }
}

TEST_F(Armoured, StrippedAliensNeitherSweepNorTurnNorEndTheSinking) {
  start_stage(4, 1);
  // Slot 1 stripped below y 240 and beyond x 310; slot 2 exploding beyond the edge too.
  g.enemy_state(1) = 2;
  g.enemy_left_part(1) = 0;
  g.enemy_right_part(1) = 0;
  g.enemy_x(1) = 315;
  g.enemy_y(1) = 250;
  g.enemy_state(2) = 3;
  g.enemy_explosion(2) = 1;
  g.enemy_left_part(2) = 0;
  g.enemy_right_part(2) = 0;
  g.enemy_x(2) = 320;
  // This keeps the ship from being destroyed during the frame.
  g.invulnerable_timer = 2;
  const Num x3 = g.enemy_x(3), y3 = g.enemy_y(3);
  frame();
  // Neither slot 1 nor slot 2 turns the formation at the edge or sets formation_low. Slot 3, still
  // alive, sweeps by 1/3 and sinks by 1/75 as usual.
  EXPECT_EQ(double(g.formation_dir), 1);
  EXPECT_EQ(double(g.formation_low), 0);
  EXPECT_EQ(double(g.enemy_x(1)), 315);
  EXPECT_EQ(double(g.enemy_y(1)), double(Num(250 + 0.3)));
  EXPECT_EQ(double(g.enemy_x(2)), 320);
  EXPECT_EQ(double(g.enemy_x(3)), double(Num(x3 + 1.0 / 3)));
  EXPECT_EQ(double(g.enemy_y(3)), double(Num(y3 + 1.0 / 75)));
}

// Stage 4 has no collision between an alien and the ship: a stripped alien
// falls through it.
TEST_F(Armoured, AStrippedAlienFallsThroughTheShip) {
  start_stage(4, 1);
  only_slot(1);
  g.enemy_state(1) = 2;
  g.enemy_left_part(1) = 0;
  g.enemy_right_part(1) = 0;
  g.enemy_x(1) = 163;
  // Steps of 3 from y 255 to 285 carry the alien past the ship's y of 269 near x 163. No frame may
  // start the ship's explosion.
  for (double y = 255; y <= 285; y += 3) {
    g.enemy_y(1) = y;
    frame();
    ASSERT_EQ(double(g.player_explosion), 0) << "y " << y;
  }
  EXPECT_EQ(double(g.enemy_state(1)), 2);
  EXPECT_EQ(plays(g.snd_player_explosion), 0);
}

TEST_F(Armoured, ClearedInTheLogicWhenTheLastAlienFallsOut) {
  start_stage(4, 1);
  only_slot(1);
  g.enemy_state(1) = 2;
  g.enemy_left_part(1) = 0;
  g.enemy_right_part(1) = 0;
  // In this frame's fall, 299.8 + 0.3 takes the alien past y 300.
  g.enemy_y(1) = 299.8f;
  host.press(kKeySpace);  // the ship fires no more in this frame
  frame();
  EXPECT_EQ(double(g.enemy_state(1)), 0);
  EXPECT_EQ(double(g.enemies_left), 0);
  EXPECT_EQ(double(g.stage_clear), 1);
  // The stage clears inside the logic before the ship's fire is handled, so the held space starts
  // no shot. The fall-out scores nothing and plays no sound.
  EXPECT_EQ(double(g.shot_active), 0);
  EXPECT_EQ(double(g.score), 0);
  EXPECT_EQ(double(g.player_y), 269);
  EXPECT_TRUE(host.sound_events().empty());
}

TEST_F(Armoured, ClearedInTheDrawingWhenTheLastExplosionEnds) {
  start_stage(4, 1);
  only_slot(1);
  // Slot 1 sweeps to (1/3, 40 + 1/75); the shot rises to (3, 45): its core.
  shoot(3, 47);
  frame();
  EXPECT_EQ(double(g.enemy_state(1)), 3);
  EXPECT_EQ(double(g.score), 100);
  EXPECT_EQ(plays(g.snd_alien_explosion), 1);
  // The explosion runs for 48 more frames without clearing the stage.
  for (int n = 2; n <= 48; ++n) {
    frame();
    ASSERT_EQ(double(g.stage_clear), 0) << "frame " << n;
  }
  host.press(kKeySpace);  // the logic comes before the clear: the ship still fires
  frame();
  EXPECT_EQ(double(g.enemy_state(1)), 0);
  EXPECT_EQ(double(g.enemies_left), 0);
  EXPECT_EQ(double(g.stage_clear), 1);
  // Here the clear comes from the drawing, after the logic has already fired a shot for the held
  // space.
  EXPECT_EQ(double(g.shot_active), 1);
  EXPECT_EQ(double(g.player_y), 269);
  // The 49 frames are the hit frame plus the 48 frames of the explosion.
  EXPECT_EQ(host.frames_presented(), 49);
}

TEST_F(Armoured, AtMostFiveShotsFallingByLevel) {
  const struct {
    int level;
    double fall;
  } cases[] = {{1, 0.65}, {5, 0.85}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level);
    start_stage(4, c.level);
    int started = 0, followed = 0;
    // The arrays have 11 entries so that shot slots 1 to 10 index them directly.
    Num prev_y[11] = {};
    bool was_active[11] = {};
    for (int n = 1; n <= 4000; ++n) {
      g.invulnerable_timer = 2;
      frame();
      ASSERT_EQ(section, Section::stage4_loop);
      // Stage 4 never uses shot slots 6 to 10.
      for (int j = 6; j <= 10; ++j) ASSERT_EQ(double(g.eshot_active(j)), 0);
      for (int j = 1; j <= 5; ++j) {
        const bool active = g.eshot_active(j) == 1;
        // A shot seen in two frames running, and lower than before, must have fallen exactly 0.6 +
        // level / 20: 0.65 at level 1 and 0.85 at level 5. A slot whose y went up counts neither
        // as followed nor as started.
        if (active && was_active[j] && g.eshot_y(j) > prev_y[j]) {
          ASSERT_EQ(double(g.eshot_y(j)), double(Num(prev_y[j] + (0.6 + c.level / 20.0))));
          ++followed;
        } else if (active && !was_active[j]) {
          // Fired this frame from (x + 4, y + 9) of an alive alien, and fallen once since.
          bool from_alien = false;
          // A new shot must match an alive alien's x + 4 and y + 9 after one fall. Each step is
          // rounded through Num, as in the game.
          for (int k = 1; k <= g.enemy_count; ++k) {
            from_alien |= g.enemy_state(k) == 1 && g.eshot_x(j) == Num(g.enemy_x(k) + 4) &&
                          g.eshot_y(j) == Num(Num(g.enemy_y(k) + 9) + (0.6 + c.level / 20.0));
          }
          EXPECT_TRUE(from_alien) << "slot " << j << " frame " << n;
          ++started;
        }
        was_active[j] = active;
        prev_y[j] = g.eshot_y(j);
      }
    }
    // The lower bounds make sure the checks above actually ran on many shots.
    EXPECT_GT(started, 10);
    EXPECT_GT(followed, 1000);
  }
}

TEST_F(Armoured, TheSaucerDiesSilentlyFor1000Points) {
  start_stage(4, 1);
  g.saucer_state = 1;
  g.saucer_x = 100;  // flies to 100.5 in the frame
  g.saucer_y = 20;
  shoot(110, 27);  // rises to (110, 25)
  frame();
  // The saucer at (100.5, 20) takes the shot at (110, 25) and goes to state 2. It scores 1000
  // without the alien explosion sound, the shot stays active, and enemies_left stays at 24.
  EXPECT_EQ(double(g.saucer_state), 2);
  EXPECT_EQ(double(g.score), 1000);
  EXPECT_EQ(plays(g.snd_alien_explosion), 0);
  EXPECT_EQ(double(g.shot_active), 1);  // the shot flies on
  EXPECT_EQ(double(g.enemies_left), 24);
}

}  // namespace
}  // namespace valkore::testing
