// Stage 1: the combo, the saucer, the sweep and the sinking, the enemy shots.
#include "game/stages/coloured_aliens.h"
#include "game/stages/saucer.h"
#include "game/stages/stage_frame.h"
#include "tests/support/stage_fixture.h"

namespace valkore::testing {
namespace {

class Stage1 : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    ASSERT_EQ(start_stage(1, 1), Section::stage1_loop);
    hide_stars();
  }
  void TearDown() override { EXPECT_TRUE(host.boxes().empty()); }
  Run frames(int n, const std::function<void(int)>& each = {}) {
    return run(stage1_loop, Section::stage1_loop, n, each);
  }
  // The player shot placed so that, after this frame's step, it stands
  // inside slot i's box.
  static void shot_at_alien(int i) {
    g.shot_active = 1;
    g.shot_x = g.enemy_x(i) + 5;
    g.shot_y = g.enemy_y(i) + 7;
  }
  static void alien(int i, double x, double y, double colour = 1, double state = 1) {
    g.enemy_x(i) = x;
    g.enemy_y(i) = y;
    g.enemy_color(i) = colour;
    g.enemy_state(i) = state;
    g.enemy_explosion(i) = 1;
  }
};

TEST_F(Stage1, ComboOfSameColouredKills) {
  const double colours[] = {1, 1, 3, 3, 3};  // blue, blue, red, red, red
  g.enemy_count = 5;
  g.enemies_left = 5;
  for (int i = 1; i <= 5; ++i) alien(i, 20 + 20 * i, 100, colours[i - 1]);
  const double points[] = {10, 20, 10, 20, 30};
  const char* shown[] = {"1", "2", "1", "2", "3"};
  for (int kill = 1; kill <= 5; ++kill) {
    SCOPED_TRACE(kill);
    if (kill == 3) {
      // A ship lost in between changes nothing of the combo.
      g.player_explosion = 5.75;
      frames(1);
      ASSERT_EQ(g.lives, 2);
      EXPECT_EQ(g.combo, 2);
    }
    const double before = g.score;
    shot_at_alien(kill);
    frames(1);
    EXPECT_EQ(g.score - before, points[kill - 1]);
    EXPECT_EQ(g.combo, std::stod(shown[kill - 1]));
    EXPECT_EQ(g.enemy_state(kill), 2);
    EXPECT_EQ(g.shot_active, 0);
    EXPECT_TRUE(text_shown(2, 21, shown[kill - 1]));
  }
  EXPECT_EQ(g.combo_color, 3);
  EXPECT_EQ(sounds_of(g.snd_alien_explosion).size(), 5u);
}

TEST_F(Stage1, OneShotKillsTheLowestSlotItTouches) {
  g.enemy_count = 2;
  g.enemies_left = 2;
  alien(1, 100, 100, 2);
  alien(2, 100, 100, 4);
  shot_at_alien(1);
  frames(1);
  EXPECT_EQ(g.enemy_state(1), 2);
  EXPECT_EQ(g.enemy_state(2), 1);
  EXPECT_EQ(g.combo_color, 2);
  EXPECT_EQ(g.score, 10);
}

// The shot's corner strictly inside the alien's 11 by 11 box.
TEST_F(Stage1, AlienHitBox) {
  struct Case {
    double dx, dy;  // shot minus alien
    double state, shot;
    bool kills;
  };
  const std::vector<Case> cases = {
      {0.5, 0.5, 1, 1, true}, {10.5, 10.5, 1, 1, true}, {0, 5, 1, 1, false}, {11, 5, 1, 1, false},
      {5, 0, 1, 1, false},    {5, 11, 1, 1, false},     {5, 5, 2, 1, false}, {5, 5, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy << " state " << c.state << " shot " << c.shot);
    g.enemy_count = 1;
    g.enemies_left = 1;
    g.score = 0;
    g.combo = 0;
    g.combo_color = 0;
    alien(1, 100, 100, 2, c.state);
    g.shot_active = c.shot;
    g.shot_x = 100 + c.dx;
    g.shot_y = 100 + c.dy;
    coloured_alien_hits();
    EXPECT_EQ(g.enemy_state(1), c.kills ? 2 : c.state);
    EXPECT_EQ(g.shot_active, c.kills ? 0 : c.shot);
    EXPECT_EQ(g.score, c.kills ? 10 : 0);
  }
}

// Each live alien rolls floor(r * 800 - 100 * level) = 2 and draws a slot
// from 1 to 7; the shot starts only when that very slot is free.
TEST_F(Stage1, FireRollOneIn800IntoTheDrawnSlotOnlyWhenFree) {
  struct Case {
    double level;
    bool slot_busy;
  };
  for (const Case c : {Case{1, false}, Case{5, false}, Case{1, true}, Case{3, true}}) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << (c.slot_busy ? " busy" : " free"));
    restart();
    ASSERT_EQ(start_stage(1, c.level), Section::stage1_loop);
    hide_stars();  // they do not move either: star_speed is 0 here
    g.enemy_count = 1;
    g.enemies_left = 1;
    alien(1, 100, 100);
    // Three draws a frame: the alien's roll and slot, then the saucer's roll.
    const std::vector<double> r = upcoming_draws(60000);
    const auto fires = [&](size_t k) { return std::floor(r[k] * 800 - 100 * c.level) == 2; };
    ASSERT_FALSE(fires(0));
    frames(1);
    for (int slot = 1; slot <= 10; ++slot) ASSERT_EQ(g.eshot_active(slot), 0);
    size_t k = 3;
    while (k < r.size() && !fires(k)) k += 3;
    ASSERT_LT(k, r.size());
    for (size_t n = 3; n < k; ++n) random_number();  // on to the frame that fires
    const int slot = static_cast<int>(std::floor(r[k + 1] * 7)) + 1;
    const int other = slot == 7 ? 1 : slot + 1;
    if (c.slot_busy) {
      g.eshot_active(slot) = 1;
      g.eshot_x(slot) = 20;
      g.eshot_y(slot) = 50;
    }
    const Num x = g.enemy_x(1) + 1.0 / 3;
    const Num y = g.enemy_y(1) + c.level / 75;
    frames(1);
    EXPECT_EQ(g.eshot_active(slot), 1);
    EXPECT_EQ(g.eshot_active(other), 0);  // a free slot stays free
    if (c.slot_busy) {
      EXPECT_EQ(g.eshot_x(slot), 20);
      EXPECT_EQ(g.eshot_y(slot), Num(50 + 0.5 + c.level / 10));
    } else {
      // Fired from the alien's moved place, and already fallen in this frame.
      EXPECT_EQ(g.eshot_x(slot), Num(x + 4));
      EXPECT_EQ(g.eshot_y(slot), Num(Num(y + 9) + 0.5 + c.level / 10));
    }
    int in_flight = 0;
    for (int s = 1; s <= 10; ++s) in_flight += g.eshot_active(s) == 1;
    EXPECT_EQ(in_flight, 1);
  }
}

TEST_F(Stage1, SweepIsTheSameAtEveryLevelTheSinkingGrows) {
  for (int level = 1; level <= 5; ++level) {
    SCOPED_TRACE(level);
    restart();
    ASSERT_EQ(start_stage(1, level), Section::stage1_loop);
    hide_stars();
    g.enemy_count = 1;
    g.enemies_left = 1;
    alien(1, 100, 100);
    frames(1);
    EXPECT_EQ(g.enemy_x(1), Num(100 + 1.0 / 3));
    EXPECT_EQ(g.enemy_y(1), Num(100 + level / 75.0));
  }
}

// The last alien's explosion runs 49 frames from its kill; meanwhile the ship
// still fires and can be hit, and the fly-off starts in the frame it ends.
TEST_F(Stage1, LastAlienExplodes49FramesThenTheFlyOffStarts) {
  g.enemy_count = 1;
  g.enemies_left = 1;
  alien(1, 100, 100);
  shot_at_alien(1);
  int cleared = 0;
  double y_then = 0;
  bool fired = false, hit = false;
  frames(60, [&](int call) {
    if (call == 1) {
      EXPECT_EQ(g.enemy_state(1), 2);
    }
    if (call == 5) host.press(kKeySpace);
    if (call == 6) fired = g.shot_active == 1;
    if (call == 20) {
      host.release(kKeySpace);
      g.eshot_active(2) = 1;
      g.eshot_x(2) = g.player_x + 2;
      g.eshot_y(2) = g.player_y + 2;
    }
    if (call == 21) hit = g.player_explosion > 0;
    if (cleared == 0 && g.stage_clear == 1) {
      cleared = call;
      y_then = g.player_y;
    }
  });
  EXPECT_TRUE(fired);
  EXPECT_TRUE(hit);
  EXPECT_EQ(cleared, 49);
  EXPECT_EQ(y_then, 269);
  EXPECT_EQ(g.enemies_left, 0);
}

TEST_F(Stage1, SaucerComesAtMostOnceAndIsDrawn680Frames) {
  empty_formation();
  int flying = 0;
  double first_x = 0, last_x = 0;
  bool drawn_mid_flight = false;
  frames(40000, [&](int) {
    if (g.saucer_state != 1) return;
    if (flying++ == 0) first_x = g.saucer_x;
    last_x = g.saucer_x;
    if (g.saucer_x == 100) drawn_mid_flight = pixel(shown(), 101, 21) == colour("img_saucer");
  });
  const auto launches = sounds_of(g.snd_bonus);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_LT(launches[0].frame, 30000);  // so the rest of the run saw no second saucer
  EXPECT_EQ(flying, 680);
  EXPECT_EQ(first_x, -19.5);  // it moves in its launch frame
  EXPECT_EQ(last_x, 320);
  EXPECT_TRUE(drawn_mid_flight);
  EXPECT_EQ(g.saucer_state, 3);
}

TEST_F(Stage1, SaucerHit) {
  struct Case {
    const char* what;
    double shot_active;
    bool silent;
    double state, score;
    size_t sounds;
  };
  const std::vector<Case> cases = {
      {"shot in flight", 1, false, 2, 1000, 1},
      {"no shot in flight", 0, false, 1, 0, 0},
      {"silent hit", 1, true, 2, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    ASSERT_EQ(start_stage(1, 1), Section::stage1_loop);
    empty_formation();
    g.saucer_state = 1;
    g.saucer_x = 100;
    g.saucer_y = 20;
    g.shot_active = c.shot_active;
    g.shot_x = 108;
    g.shot_y = 30;
    if (c.silent) {
      g.shot_y = 28;  // where this frame's shot step leaves it
      saucer_step(SaucerHit::silent);
    } else {
      frames(1);
    }
    EXPECT_EQ(g.saucer_state, c.state);
    EXPECT_EQ(g.score, c.score);
    EXPECT_EQ(sounds_of(g.snd_alien_explosion).size(), c.sounds);
    EXPECT_EQ(g.shot_active, c.shot_active);  // the shot flies on
  }
}

// The saucer moves half a pixel before its hit test; the shot's corner must
// lie strictly inside x +2..+15 and y -1..+14 of it.
TEST_F(Stage1, SaucerHitBox) {
  struct Case {
    double dx, dy;  // shot minus saucer, after its move
    bool hits;
  };
  const std::vector<Case> cases = {
      {2.5, -0.5, true}, {14.5, 13.5, true}, {2, 5, false}, {15, 5, false}, {5, -1, false}, {5, 14, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
    g.score = 0;
    g.saucer_state = 1;
    g.saucer_x = 99.5;
    g.saucer_y = 20;
    g.shot_active = 1;
    g.shot_x = 100 + c.dx;
    g.shot_y = 20 + c.dy;
    saucer_step(SaucerHit::with_sound);
    EXPECT_EQ(g.saucer_x, 100);
    EXPECT_EQ(g.saucer_state, c.hits ? 2 : 1);
    EXPECT_EQ(g.score, c.hits ? 1000 : 0);
  }
}

TEST_F(Stage1, FormationStopsSinkingOnceALiveAlienPassesY240) {
  struct Case {
    double low_state;  // state of the alien below y 240
    bool stops;
  };
  for (const Case c : {Case{1, true}, Case{2, false}, Case{0, false}}) {
    SCOPED_TRACE(c.low_state);
    restart();
    ASSERT_EQ(start_stage(1, 3), Section::stage1_loop);
    g.enemy_count = 3;
    g.enemies_left = 3;
    alien(1, 100, 100);
    alien(2, 120, 240.5, 1, c.low_state);
    alien(3, 140, 100);
    frames(1);
    const Num sunk = 100 + 3.0 / 75;
    EXPECT_EQ(g.formation_low, c.stops ? 1 : 0);
    EXPECT_EQ(g.enemy_y(1), sunk);  // slots before the low one have sunk
    EXPECT_EQ(g.enemy_y(3), c.stops ? 100 : double(sunk));
    // Even once that alien is gone, the formation sinks no more.
    g.enemy_state(2) = 0;
    frames(10);
    if (c.stops) {
      EXPECT_EQ(g.enemy_y(1), sunk);
      EXPECT_EQ(g.enemy_y(3), 100);
    } else {
      EXPECT_GT(g.enemy_y(3), sunk);
    }
  }
}

TEST_F(Stage1, OnlyLiveAliensTurnTheFormation) {
  struct Case {
    double x, dir, state;
    double want_dir;
  };
  const std::vector<Case> cases = {
      {311, 1, 1, -1}, {311, 1, 2, 1}, {311, 1, 0, 1}, {0.5, -1, 1, 1}, {0.5, -1, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << " state " << c.state);
    restart();
    ASSERT_EQ(start_stage(1, 1), Section::stage1_loop);
    g.enemy_count = 2;
    g.enemies_left = 2;
    g.formation_dir = c.dir;
    alien(1, c.x, 100, 1, c.state);
    alien(2, 200, 100);
    frames(1);
    EXPECT_EQ(g.formation_dir, c.want_dir);
    // The slot after the turning one already moves the new way.
    EXPECT_EQ(g.enemy_x(2), Num(200 + c.want_dir / 3));
  }
}

TEST_F(Stage1, EnemyShotsFallByLevelAndLeaveBelowTheScreen) {
  struct Case {
    double level, y, want_y;
    bool in_flight;
  };
  const std::vector<Case> cases = {
      {1, 100, 100.6, true},
      {5, 100, 101, true},
      {1, 299.5, 300.1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.level << " " << c.y);
    restart();
    ASSERT_EQ(start_stage(1, c.level), Section::stage1_loop);
    empty_formation();
    g.eshot_active(3) = 1;
    g.eshot_x(3) = 50;
    g.eshot_y(3) = c.y;
    g.eshot_active(8) = 1;  // stage 1 moves slots 1 to 7 only
    g.eshot_y(8) = 100;
    frames(1);
    EXPECT_EQ(g.eshot_y(3), Num(c.want_y));
    EXPECT_EQ(g.eshot_active(3), c.in_flight ? 1 : 0);
    EXPECT_EQ(g.eshot_y(8), 100);
  }
}

}  // namespace
}  // namespace valkore::testing
