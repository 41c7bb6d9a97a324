// Stage 7, the final boss behind its barrier, through the headless host.
#include <cmath>
#include <set>

#include "tests/support/stage_fixture.h"

namespace valkore::testing {
namespace {

using namespace boss_colour;

bool is_boss(int colour) { return colour == kFinalBoss1 || colour == kFinalBoss2; }
int barrier_pixels(const Image& img) { return count_colour(img, kBarrier1) + count_colour(img, kBarrier2); }

class Stage7 : public BossStageTest {
 protected:
  // The fight from its first frame, the boss held still at (x, y).
  void fight_with_boss_at(int level, double x, double y) {
    start_stage(7, level);
    skip_intro();
    g.fboss_x = x;
    g.fboss_y = y;
    g.fboss_dx = 0;
    g.fboss_dy = 0;
    g.invulnerable_timer = 100000;
  }
  // A shot whose corner lies at (X + dx, Y + dy) once it has risen this frame.
  void shot_at(double dx, double dy) {
    g.shot_active = 1;
    g.shot_x = g.fboss_x + dx;
    g.shot_y = g.fboss_y + dy + 2;
  }
};

// --- values by level -----------------------------------------------------------------

struct LevelValues {
  int level;
  float start_speed, fast_speed;
  double bottom;
  double burst_n;
  std::vector<double> dy;  // as the table gives them, to 7 digits
  double bonus;
};

const LevelValues kLevels[] = {
    {1, 0.699999988f, 1.20000005f, 70, 175, {0.7692308}, 2000},
    {2, 0.899999976f, 1.39999998f, 75, 150, {0.7692308, 1.153846}, 4000},
    {3, 1.10000002f, 1.60000002f, 80, 125, {0.7692308, 1.153846, 1.538462}, 6000},
    {4, 1.29999995f, 1.79999995f, 85, 100, {0.7692308, 1.153846, 1.538462, 1.923077}, 8000},
    {5, 1.5f, 2.0f, 90, 75, {0.7692308, 1.153846, 1.538462, 1.923077, 2.307692}, 10000},
};

// Follows the fight frame by frame with the random mirror and checks every
// rule of the boss's movement and bursts: the speed rolls (500 fast, 501
// slow), the bounces at x 184 and -100 and at the level's bottom bound and
// y -25, each taking the speed of the moment, the burst roll's N and the
// bullets' steps.
struct FightLog {
  int fast_rolls = 0, slow_rolls = 0, bursts = 0, bottom_bounces = 0;
  int slow_after_fast = 0;  // slow rolls met at the fast speed
  int fast_bounces = 0;     // bounces that took up the fast speed
  std::set<float> dys, dxs;
  int first_x_bounce = 0, first_y_bounce = 0;
};

FightLog follow_fight(const std::function<bool()>& frame, const LevelValues& v, int frames,
                      const std::function<bool(const FightLog&)>& enough) {
  FightLog log;
  RandomMirror mirror;
  mirror.sync();
  for (int n = 1; n <= frames; ++n) {
    const float x0 = g.fboss_x.v, y0 = g.fboss_y.v, dx0 = g.fboss_dx.v, dy0 = g.fboss_dy.v;
    const float speed0 = g.fboss_speed.v;
    const bool roll_burst = g.burst_active == 0;
    EXPECT_TRUE(frame());
    const std::vector<double> drawn = mirror.sync();
    const size_t needed = roll_burst ? 2 : 1;
    EXPECT_GE(drawn.size(), needed);
    if (drawn.size() < needed) return log;
    // Speed roll.
    const double r = std::floor(drawn[0] * 1000);
    float speed = speed0;
    if (r == 500) speed = Num(v.level / 5.0 + 1).v, ++log.fast_rolls;
    if (r == 501) {
      speed = Num(v.level / 5.0 + 0.5).v, ++log.slow_rolls;
      if (speed0 == v.fast_speed) ++log.slow_after_fast;
    }
    EXPECT_EQ(g.fboss_speed.v, speed) << "frame " << n;
    if (r == 500) {
      EXPECT_EQ(g.fboss_speed.v, v.fast_speed);
    }
    if (r == 501) {
      EXPECT_EQ(g.fboss_speed.v, v.start_speed);
    }
    // Movement and bounces.
    const float x = Num(double(x0) + dx0).v, y = Num(double(y0) + dy0).v;
    EXPECT_EQ(g.fboss_x.v, x);
    EXPECT_EQ(g.fboss_y.v, y);
    float dx = dx0, dy = dy0;
    if (x > 184) dx = -speed;
    if (x < -100) dx = speed;
    if (y > v.bottom) dy = -speed, ++log.bottom_bounces;
    if (y < -25) dy = speed;
    EXPECT_EQ(g.fboss_dx.v, dx) << "frame " << n;
    EXPECT_EQ(g.fboss_dy.v, dy) << "frame " << n;
    if (dx != dx0 && log.first_x_bounce == 0) log.first_x_bounce = n;
    if (dy != dy0 && log.first_y_bounce == 0) log.first_y_bounce = n;
    if ((dx != dx0 || dy != dy0) && speed == v.fast_speed) ++log.fast_bounces;
    // Burst roll, 1 in N, and the steps of its bullets (x step first).
    if (roll_burst) {
      const bool launch = std::floor(drawn[1] * v.burst_n) == 2;
      EXPECT_EQ(g.burst_active == 1, launch) << "frame " << n;
      if (launch) {
        ++log.bursts;
        EXPECT_GE(drawn.size(), 22u);
        for (int k = 1; k <= 10 && drawn.size() >= 22; ++k) {
          const Num bdx = (std::floor(drawn[2 * k] * 9) - 4) / 4;
          const Num bdy = (std::floor(drawn[2 * k + 1] * v.level) + 2) / 2.6;
          EXPECT_EQ(g.bullet_dx(k).v, bdx.v);
          EXPECT_EQ(g.bullet_dy(k).v, bdy.v);
          EXPECT_EQ(g.bullet_x(k).v, Num(double(Num(x + 120.0)) + bdx).v) << "one step from the boss";
          EXPECT_EQ(g.bullet_y(k).v, Num(double(Num(y + 80.0)) + bdy).v);
          log.dxs.insert(bdx.v);
          log.dys.insert(bdy.v);
        }
      }
    }
    if (enough(log)) break;
  }
  return log;
}

TEST_F(Stage7, ValuesByLevel) {
  for (const LevelValues& v : kLevels) {
    SCOPED_TRACE(::testing::Message() << "level " << v.level);
    restart();
    start_stage(7, v.level);
    EXPECT_EQ(g.fboss_speed.v, v.start_speed);
    skip_intro();
    g.invulnerable_timer = 1000000;
    const FightLog log = follow_fight([this] { return frame(); }, v, 60000,
                                      [&](const FightLog& l) {
                                        return l.fast_rolls > 0 && l.slow_after_fast > 0 && l.bursts >= 3 &&
                                               l.dys.size() == v.dy.size() && l.dxs.size() == 9 &&
                                               l.bottom_bounces > 1;
                                      });
    EXPECT_GT(log.fast_rolls, 0);
    EXPECT_GT(log.slow_after_fast, 0) << "a slow roll brings the start speed back";
    EXPECT_GT(log.bottom_bounces, 1);
    ASSERT_EQ(log.dys.size(), v.dy.size());
    size_t k = 0;
    for (float dy : log.dys) EXPECT_NEAR(dy, v.dy[k++], 1e-6);
    EXPECT_EQ(log.dxs.size(), 9u);
    for (float dx : log.dxs) EXPECT_TRUE(dx >= -1 && dx <= 1 && std::fmod(dx * 4, 1.0) == 0) << dx;

    // The kill bonus: the third core hit scores 100 and 2000 x level.
    restart();
    fight_with_boss_at(v.level, 42, 0);
    g.fboss_shield = -2;
    shot_at(120, 60);
    ASSERT_TRUE(frame());
    EXPECT_EQ(g.score, 100 + v.bonus);
  }
}

TEST_F(Stage7, MovementBouncesAndSpeedRollsAtLevels1And5) {
  for (int level : {1, 5}) {
    SCOPED_TRACE(::testing::Message() << "level " << level);
    const LevelValues& v = kLevels[level - 1];
    restart();
    start_stage(7, level);
    g.invulnerable_timer = 1000000;
    frames(499);
    EXPECT_EQ(g.fboss_x, 42) << "no movement in the intro";
    EXPECT_EQ(g.fboss_y, 0);
    // The first leg runs at 1 pixel a frame on both axes, from (43, 1) in the
    // first fight frame; a speed roll is taken up only at a bounce.
    const FightLog log = follow_fight([this] { return frame(); }, v, 60000,
                                      [](const FightLog& l) { return l.fast_bounces > 2; });
    EXPECT_EQ(log.first_x_bounce, 185 - 42) << "x 43, 44, ... passes 184 in the 143rd fight frame";
    EXPECT_EQ(log.first_y_bounce, to_int(v.bottom) + 1);
    EXPECT_GT(log.fast_bounces, 2);
  }
}

TEST_F(Stage7, FirstFightFrameShowsTheBossAt43And1AfterTheZoom) {
  start_stage(7, 1);
  g.invulnerable_timer = 1000000;
  for (int n = 1; n <= 500; ++n) {
    // A shot in the intro crosses the boss without effect.
    if (n == 100) {
      g.shot_active = 1;
      g.shot_x = 42 + 120;
      g.shot_y = 0 + 102 + 2;
    }
    ASSERT_TRUE(frame());
    if (n == 100) {
      EXPECT_EQ(g.fboss_shield, 4);
      EXPECT_EQ(g.shot_active, 1);
    }
    if (n < 500) {
      ASSERT_EQ(barrier_pixels(shown()), 0) << "no barrier in the intro, frame " << n;
      ASSERT_EQ(g.boss_zoom, std::floor((500 - n) / 10.0));
    }
    if (n == 1 || n == 499 || n == 500) {
      SCOPED_TRACE(::testing::Message() << "frame " << n);
      const Image img = shown();
      EXPECT_EQ(text_at(img, 13, 5, "'ALL YOUR BASE ARE BELONG TO US!'"), n < 500);
      // Frame 1 fills (-7, -48) to (327, 156), frame 499 (42, 1) to (278, 107).
      if (n == 1) {
        EXPECT_TRUE(is_boss(pixel(img, 0, 150)));
        EXPECT_TRUE(is_boss(pixel(img, 319, 40)));
      }
      if (n == 499) {
        EXPECT_TRUE(is_boss(pixel(img, 42, 50)));
        EXPECT_FALSE(is_boss(pixel(img, 41, 50)));
        EXPECT_TRUE(is_boss(pixel(img, 278, 50)));
        EXPECT_FALSE(is_boss(pixel(img, 279, 50)));
        EXPECT_TRUE(is_boss(pixel(img, 150, 107)));
        EXPECT_FALSE(is_boss(pixel(img, 150, 108)));
      }
    }
  }
  EXPECT_EQ(plays(g.snd_background), 1) << "the stage's own sound, once, before its first frame";
  EXPECT_EQ(plays(g.snd_background, 0), 1);
  EXPECT_EQ(g.fboss_x, 43);
  EXPECT_EQ(g.fboss_y, 1);
  const Image& img = shown();
  EXPECT_TRUE(is_boss(pixel(img, 43, 1)));
  EXPECT_FALSE(is_boss(pixel(img, 42, 1)));
  EXPECT_FALSE(is_boss(pixel(img, 43, 0)));
  EXPECT_EQ(pixel(img, 43 + 98, 1 + 100), g.anim_frame == 1 ? kBarrier1 : kBarrier2);
}

// --- barrier and core ------------------------------------------------------------------

struct ShotCase {
  const char* what;
  double shield;
  double dx, dy;  // the shot's corner from the boss's, after its step
  double shield_after;
  bool stopped;
};

TEST_F(Stage7, OnlyTheLowestRemainingLayerThenTheCoreStopAShot) {
  const ShotCase cases[] = {
      {"layer 4", 4, 120, 102, 3, true},
      {"layer 3 behind layer 4", 4, 120, 97, 4, false},
      {"core behind the barrier", 4, 120, 60, 4, false},
      {"removed layer 4", 3, 120, 102, 3, false},
      {"layer 3", 3, 120, 97, 2, true},
      {"layer 2", 2, 120, 92, 1, true},
      {"layer 1", 1, 120, 87, 0, true},
      {"core with layer 1 left", 1, 120, 60, 1, false},
      {"layer 4's left bound", 4, 98, 102, 4, false},
      {"layer 4's left edge", 4, 99, 102, 3, true},
      {"layer 4's right edge", 4, 142, 102, 3, true},
      {"layer 4's right bound", 4, 143, 102, 4, false},
      {"layer 4's top bound", 4, 120, 100, 4, false},
      {"layer 4's bottom bound", 4, 120, 105, 4, false},
      {"core", 0, 120, 60, -1, true},
      {"core's left edge", 0, 113, 60, -1, true},
      {"beside the core, left", 0, 112, 60, 0, false},
      {"barrier width, left", 0, 100, 60, 0, false},
      {"core's right edge", -1, 127, 60, -2, true},
      {"beside the core, right", -1, 128, 60, -1, false},
      {"barrier width, right", -1, 142, 60, -1, false},
      {"core's top bound", 0, 120, 45, 0, false},
      {"core's bottom edge", 0, 120, 73, -1, true},
      {"core's bottom bound", 0, 120, 74, 0, false},
  };
  for (const ShotCase& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    fight_with_boss_at(1, 42.5, 10.25);
    g.fboss_shield = c.shield;
    shot_at(c.dx, c.dy);
    ASSERT_TRUE(frame());
    EXPECT_EQ(g.fboss_shield, c.shield_after);
    EXPECT_EQ(g.shot_active, c.stopped ? 0 : 1);
    EXPECT_EQ(g.score, c.stopped ? 100 : 0);
    EXPECT_EQ(plays(g.snd_alien_explosion, 0), c.stopped ? 1 : 0);
    const bool core = c.stopped && c.shield < 1;
    EXPECT_EQ(g.fboss_flash > 0, core);
    EXPECT_EQ(g.boss_alive, 1);
  }
}

// Real shots from under the boss: each takes one layer, then three core
// hits kill the boss in the frame of the third, which clears the stage and
// starts the fly-off while the flash runs on.
TEST_F(Stage7, AFightFromUnderTheBoss) {
  for (int level : {1, 5}) {
    SCOPED_TRACE(::testing::Message() << "level " << level);
    restart();
    fight_with_boss_at(level, 42, 0);
    g.player_x = 42 + 120 - 6;
    host.press(kKeySpace);
    std::vector<double> shields;
    int kill_frame = 0;
    for (int n = 1; n <= 2000 && kill_frame == 0; ++n) {
      const double before = g.fboss_shield;
      ASSERT_TRUE(frame());
      if (g.fboss_shield != before) shields.push_back(g.fboss_shield);
      if (g.boss_alive == 0) kill_frame = n;
    }
    ASSERT_GT(kill_frame, 0);
    EXPECT_EQ(shields, (std::vector<double>{3, 2, 1, 0, -1, -2, -3}));
    EXPECT_EQ(g.score, 700 + 2000 * level);
    EXPECT_EQ(g.stage_clear, 1);
    EXPECT_EQ(g.player_y, 269) << "the fly-off starts in the frame of the kill";
    EXPECT_EQ(plays(g.snd_boss_explosion, kill_frame - 1), 1);
    EXPECT_EQ(plays(g.snd_alien_explosion, kill_frame - 1), 1);
    EXPECT_EQ(count_colour(shown(), kFinalBoss1) + count_colour(shown(), kFinalBoss2), 0);
    EXPECT_EQ(barrier_pixels(shown()), 0);
    // The flash runs on; the ship fires no more.
    ASSERT_TRUE(frame());
    EXPECT_GT(g.fboss_flash, 0);
    EXPECT_GT(count_colour(shown(), 12), 40000);
    EXPECT_EQ(g.shot_active, 0);
    EXPECT_EQ(g.score, 700 + 2000 * level);
  }
}

TEST_F(Stage7, ABulletReachingTheShipInTheFrameOfTheKillDoesNotHit) {
  fight_with_boss_at(1, 42, 0);
  g.invulnerable_timer = 0;
  g.fboss_shield = -2;
  g.burst_active = 1;
  g.bullet_active(1) = 1;
  g.bullet_x(1) = 160;
  g.bullet_y(1) = 268 - 1;
  g.bullet_dx(1) = 0;
  g.bullet_dy(1) = 1;
  shot_at(120, 60);
  ASSERT_TRUE(frame());
  EXPECT_EQ(g.boss_alive, 0);
  EXPECT_EQ(g.player_explosion, 0);
  EXPECT_EQ(g.bullet_active(1), 1);
  EXPECT_EQ(plays(g.snd_player_explosion), 0);
  // The same bullet one frame earlier, the boss still alive, hits.
  restart();
  fight_with_boss_at(1, 42, 0);
  g.invulnerable_timer = 0;
  g.burst_active = 1;
  g.bullet_active(1) = 1;
  g.bullet_x(1) = 160;
  g.bullet_y(1) = 268 - 1;
  g.bullet_dx(1) = 0;
  g.bullet_dy(1) = 1;
  ASSERT_TRUE(frame());
  EXPECT_GT(g.player_explosion, 0);
  EXPECT_EQ(g.bullet_active(1), 0);
}

// The wreck burns over the mothership's place wherever the boss died.
TEST_F(Stage7, WreckOverTheFixedAreaWhereverTheBossDied) {
  fight_with_boss_at(1, -95, 60);
  g.fboss_shield = -2;
  shot_at(120, 60);
  int wreck_frames = 0;
  for (int n = 1; n <= 200; ++n) {
    ASSERT_TRUE(frame());
    const Image& img = shown();
    int inside = 0, outside = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const int p = img.at(x, y);
        if (p < kExplosion1 || p >= kExplosion1 + 5) continue;
        (x >= 80 && x <= 229 && y >= 1 && y <= 105 ? inside : outside) += 1;
      }
    EXPECT_EQ(outside, 0);
    wreck_frames += inside > 0;
  }
  EXPECT_EQ(wreck_frames, 180);
  EXPECT_EQ(g.boss_wreck_timer, 180);
}

// --- red flash ---------------------------------------------------------------------------

TEST_F(Stage7, FlashOf100FramesRestartedByACoreHitStretchedThenPlain) {
  fight_with_boss_at(1, 42, 0);
  g.fboss_shield = 0;
  shot_at(120, 60);
  std::vector<bool> red, stretched;
  for (int n = 1; n <= 180; ++n) {
    if (n == 40) shot_at(120, 60);  // the second core hit, while still red
    ASSERT_TRUE(frame());
    const Image& img = shown();
    red.push_back(count_colour(img, 12) > 40000);
    stretched.push_back(is_boss(pixel(img, 40, 50)));
    EXPECT_TRUE(is_boss(pixel(img, 42, 50)));
  }
  EXPECT_EQ(g.fboss_shield, -2);
  // Red from the first hit (frame 1) to the 100th frame from the second (40).
  for (int n = 1; n <= 180; ++n) {
    EXPECT_EQ(red[n - 1], n <= 139) << "frame " << n;
    EXPECT_EQ(stretched[n - 1], n <= 138) << "frame " << n;
  }
  // The flash runs 100 frames: stretched on 99, plain on the hundredth.
  restart();
  fight_with_boss_at(1, 42, 0);
  g.fboss_shield = 0;
  shot_at(120, 60);
  for (int n = 1; n <= 101; ++n) {
    ASSERT_TRUE(frame());
    const bool r = count_colour(shown(), 12) > 40000;
    EXPECT_EQ(r, n <= 100) << "frame " << n;
    EXPECT_EQ(is_boss(pixel(shown(), 40, 50)), n <= 99) << "frame " << n;
    if (n <= 99) {
      // 4f to the left and up, 2f to the right and down.
      const int f = to_int(g.anim_frame);
      EXPECT_TRUE(is_boss(pixel(shown(), 42 - 4 * f, 50)));
      EXPECT_FALSE(is_boss(pixel(shown(), 42 - 4 * f - 1, 50)));
      EXPECT_TRUE(is_boss(pixel(shown(), 42 + 237 + 2 * f, 50)));
      EXPECT_FALSE(is_boss(pixel(shown(), 42 + 237 + 2 * f + 1, 50)));
    }
  }
  // Grey wins while the ship explodes.
  g.fboss_flash = 1;
  g.player_explosion = 1;
  ASSERT_TRUE(frame());
  EXPECT_GT(count_colour(shown(), 7), 40000);
  EXPECT_LT(count_colour(shown(), 12), 1000);
}

// --- bullets and stars -----------------------------------------------------------------------

TEST_F(Stage7, BulletsLeaveAtTheSidesAndTheBottom) {
  const struct {
    double x, y, dx, dy;
    bool leaves;
  } cases[] = {
      {319.5, 100, 1, 0.7692308, true}, {319, 100, 1, 0.7692308, false},  {-11.5, 100, -1, 0.7692308, true},
      {-11, 100, -1, 0.7692308, false}, {100, 299.5, 0, 0.7692308, true}, {100, 299, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "bullet at (" << c.x << ", " << c.y << ")");
    restart();
    fight_with_boss_at(1, 42, 0);
    g.burst_active = 1;
    g.bullet_active(3) = 1;
    g.bullet_x(3) = c.x;
    g.bullet_y(3) = c.y;
    g.bullet_dx(3) = c.dx;
    g.bullet_dy(3) = c.dy;
    ASSERT_TRUE(frame());
    EXPECT_EQ(g.bullet_active(3), c.leaves ? 0 : 1);
    EXPECT_EQ(g.burst_active, c.leaves ? 0 : 1);
    const int drawn = count_colour(shown(), kBullet1) + count_colour(shown(), kBullet2);
    const int64_t x = to_int(c.x + c.dx), y = to_int(c.y + c.dy);
    const bool on_screen = x >= 0 && x < 320 && y >= 0 && y < 300;
    EXPECT_EQ(drawn, !c.leaves && on_screen ? 1 : 0);
  }
}

TEST_F(Stage7, StarsFallFasterAndEndOnX160) {
  for (int level : {1, 5}) {
    restart();
    fight_with_boss_at(level, 42, 0);
    const double start_x[] = {150, 170, 160, 0, 319};
    for (int i = 1; i <= 5; ++i) {
      g.star_x(i) = start_x[i - 1];
      g.star_y(i) = 0;
    }
    for (int n = 1; n <= 40; ++n) {
      ASSERT_TRUE(frame());
      for (int i = 1; i <= 5; ++i) {
        const double x0 = start_x[i - 1];
        const double expect = x0 < 160 ? std::min(x0 + 0.5 * n, 160.0) : std::max(x0 - 0.5 * n, 160.0);
        EXPECT_EQ(g.star_x(i), expect) << "star " << i << " frame " << n;
        EXPECT_NEAR(g.star_y(i), n * (2 + level / 5.0), 1e-3);
      }
    }
  }
}

}  // namespace
}  // namespace valkore::testing
