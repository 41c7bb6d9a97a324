// The mothership of stages 2 and 5 through the headless host: reactor zones
// and hits, destruction and wreck, stage clear, intro, bursts, red flash and
// pulsing draw, the formation's turn, the HUD and the taunts.
#include <cmath>
#include <set>

#include "tests/stage2_5/boss_harness.h"

namespace valkore::boss_test {
namespace {

enum class Reactor { none, left, center, right };

Num& hits(Reactor r) {
  return r == Reactor::left     ? g.reactor_left_hits
         : r == Reactor::center ? g.reactor_center_hits
                                : g.reactor_right_hits;
}

Reactor hit_reactor() {
  if (g.reactor_left_hits > 0) return Reactor::left;
  if (g.reactor_center_hits > 0) return Reactor::center;
  if (g.reactor_right_hits > 0) return Reactor::right;
  return Reactor::none;
}

bool is_mothership(int colour) { return colour == kMothership1 || colour == kMothership2; }
int mothership_pixels(const Image& img) {
  return count_colour(img, kMothership1) + count_colour(img, kMothership2);
}
int explosion_pixels(const Image& img) {
  int n = 0;
  for (int c = kExplosion1; c < kExplosion1 + 5; ++c) n += count_colour(img, c);
  return n;
}
bool any_enemy_shot() {
  for (int j = 1; j <= 10; ++j)
    if (g.eshot_active(j) == 1) return true;
  return false;
}

// Stars that wrapped in the last frame stand at y 0; each drew one number.
int star_wraps() {
  int n = 0;
  for (int i = 1; i <= 100; ++i) n += g.star_y(i) == 0;
  return n;
}

class Mothership : public BossStage, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Stages, Mothership, ::testing::Values(2, 5),
                         [](const auto& info) { return "stage" + std::to_string(info.param); });

// --- reactor zones ---------------------------------------------------------------

struct ZoneCase {
  double shot_x, shot_y;  // the shot's corner after its step
  Reactor reactor;
};

TEST_P(Mothership, ReactorZonesHaveExactStrictBounds) {
  const ZoneCase cases[] = {
      {81, 40, Reactor::none},    {82, 40, Reactor::left},    {91, 40, Reactor::left},
      {92, 40, Reactor::none},    {86, 34, Reactor::none},    {86, 35, Reactor::left},
      {86, 44, Reactor::left},    {86, 45, Reactor::none},    {150, 70, Reactor::none},
      {151, 70, Reactor::center}, {159, 70, Reactor::center}, {160, 70, Reactor::none},
      {155, 65, Reactor::none},   {155, 66, Reactor::center}, {155, 75, Reactor::center},
      {155, 76, Reactor::none},   {219, 40, Reactor::none},   {220, 40, Reactor::right},
      {228, 40, Reactor::right},  {229, 40, Reactor::none},   {224, 34, Reactor::none},
      {224, 44, Reactor::right},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "shot at (" << c.shot_x << ", " << c.shot_y << ")");
    SetUp();
    start(GetParam(), 1);
    empty_formation();
    g.shot_active = 1;
    g.shot_x = c.shot_x;
    g.shot_y = c.shot_y + 2;
    ASSERT_TRUE(frame());
    EXPECT_EQ(hit_reactor(), c.reactor);
    EXPECT_EQ(g.shot_active, c.reactor == Reactor::none ? 1 : 0);
    if (c.reactor != Reactor::none) {
      EXPECT_EQ(hits(c.reactor), 1);
      EXPECT_EQ(plays(g.snd_alien_explosion, 0), 1);
      EXPECT_EQ(g.score, 0) << "a reactor hit gives no points";
    }
  }
}

// The shot leaves the ship at player_x + 6 and is caught at y 44 (left and
// right) or 74 (centre).
TEST_P(Mothership, ShipPositionsThatHitEachReactor) {
  const struct {
    double player_x;
    Reactor reactor;
  } cases[] = {
      {75, Reactor::none},  {76, Reactor::left},    {85, Reactor::left},    {86, Reactor::none},
      {144, Reactor::none}, {145, Reactor::center}, {153, Reactor::center}, {154, Reactor::none},
      {213, Reactor::none}, {214, Reactor::right},  {222, Reactor::right},  {223, Reactor::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "player_x " << c.player_x);
    SetUp();
    start(GetParam(), 1);
    empty_formation();
    g.player_x = c.player_x;
    host.press(kKeySpace);
    ASSERT_TRUE(frame());
    host.release(kKeySpace);
    ASSERT_EQ(g.shot_active, 1);
    frames_until([] { return g.shot_active == 0; }, 200);
    EXPECT_EQ(hit_reactor(), c.reactor);
    if (c.reactor == Reactor::center) {
      EXPECT_EQ(g.shot_y, 74);
    }
    if (c.reactor == Reactor::left || c.reactor == Reactor::right) {
      EXPECT_EQ(g.shot_y, 44);
    }
    if (c.reactor == Reactor::none) {
      EXPECT_LT(g.shot_y, 0) << "the shot leaves at the top";
    }
  }
}

// Three hits destroy a reactor; a fourth shot flies through its zone and
// leaves at the top, while the overlay stands at its fixed place.
TEST_P(Mothership, ThreeHitsThenTheShotFliesThroughUnderTheOverlay) {
  const struct {
    Reactor reactor;
    double shot_x, shot_y;
    int overlay_x, overlay_y, colour;
  } cases[] = {
      {Reactor::left, 86, 40, 81, 34, kReactorLeft},
      {Reactor::center, 155, 70, 150, 65, kReactorCenter},
      {Reactor::right, 224, 40, 219, 35, kReactorRight},
  };
  for (const auto& c : cases) {
    SetUp();
    start(GetParam(), 1);
    skip_intro();
    empty_formation();
    g.invulnerable_timer = 100000;
    for (int hit = 1; hit <= 4; ++hit) {
      g.shot_active = 1;
      g.shot_x = c.shot_x;
      g.shot_y = c.shot_y + 2;
      ASSERT_TRUE(frame());
      EXPECT_EQ(hits(c.reactor), std::min(hit, 3));
      EXPECT_EQ(g.shot_active, hit <= 3 ? 0 : 1);
      const int overlay = pixel(shown(), c.overlay_x, c.overlay_y);
      EXPECT_EQ(overlay == c.colour, hit >= 3) << "hit " << hit;
    }
    EXPECT_NE(pixel(shown(), c.overlay_x + 2, c.overlay_y - 1), c.colour);
    EXPECT_EQ(g.boss_alive, 1);
    frames_until([] { return g.shot_active == 0; }, 100);
    EXPECT_LT(g.shot_y, 0);
    EXPECT_EQ(hits(c.reactor), 3);
  }
}

// --- destruction and wreck --------------------------------------------------------

TEST_P(Mothership, NinthHitDestroysTheMothershipAndStartsTheWreck) {
  start(GetParam(), 1);
  skip_intro();
  empty_formation();
  g.invulnerable_timer = 100000;
  g.reactor_left_hits = 3;
  g.reactor_right_hits = 3;
  g.reactor_center_hits = 2;
  g.shot_active = 1;
  g.shot_x = 155;
  g.shot_y = 72;
  ASSERT_TRUE(frame());
  EXPECT_EQ(g.boss_alive, 0);
  EXPECT_EQ(g.score, 1000);
  EXPECT_EQ(plays(g.snd_boss_explosion, 0), 1);
  EXPECT_EQ(plays(g.snd_alien_explosion, 0), 1);
  EXPECT_EQ(mothership_pixels(shown()), 0);
  for (int c : {kReactorLeft, kReactorCenter, kReactorRight}) EXPECT_EQ(count_colour(shown(), c), 0);
  EXPECT_EQ(g.stage_clear, 0) << "an alien is still counted";

  // 180 frames of wreck, the first in the frame of the destruction; every
  // explosion corner (a one-pixel picture here) inside x 80..229, y 1..105.
  // Once the reactor's own explosion is over, the frame's last 24 numbers are
  // the wreck's, picture, then y, then x for each of its 8 explosions.
  RandomMirror mirror;
  mirror.sync();
  int wreck_frames = 0;
  for (int k = 1; k <= 220; ++k) {
    if (k > 1) {
      ASSERT_TRUE(frame());
    }
    const std::vector<double> drawn = mirror.sync();
    const Image& img = shown();
    if (k > 49 && k <= 180) {
      ASSERT_GE(drawn.size(), 24u);
      std::vector<int> expected(img.pixels.size(), -1);
      for (size_t e = drawn.size() - 24; e < drawn.size(); e += 3) {
        const int p = static_cast<int>(std::floor(drawn[e] * 5)) + 1;
        const int y = static_cast<int>(std::floor(drawn[e + 1] * 105)) + 1;
        const int x = static_cast<int>(std::floor(drawn[e + 2] * 150)) + 80;
        expected[static_cast<size_t>(y) * img.width + x] = kExplosion1 + p - 1;
      }
      for (size_t at = 0; at < img.pixels.size(); ++at) {
        const int p = img.pixels[at];
        const bool explosion = p >= kExplosion1 && p < kExplosion1 + 5;
        // Later drawing may cover an explosion: bullets, the ship, the HUD.
        const bool covered = p == kGreenBullet || p == kPlayer || p == 12 || p == 15;
        if (explosion || (expected[at] >= 0 && !covered)) {
          ASSERT_EQ(p, expected[at]) << "frame " << k << " pixel " << at;
        }
      }
    }
    int outside = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const int p = img.at(x, y);
        if (p >= kExplosion1 && p < kExplosion1 + 5 && (x < 80 || x > 229 || y < 1 || y > 105)) ++outside;
      }
    EXPECT_EQ(outside, 0) << "frame " << k;
    // The centre reactor's own explosion (at 138, 53) ends after 49 frames.
    if (k > 49 && explosion_pixels(img) > 0) ++wreck_frames;
  }
  EXPECT_EQ(wreck_frames, 180 - 49);
  EXPECT_EQ(g.boss_wreck_timer, 180);
  EXPECT_EQ(g.score, 1000);
  EXPECT_EQ(plays(g.snd_boss_explosion), 1);
}

// --- stage clear --------------------------------------------------------------------

// Kills the one alien of slot 1 (core or body: both stages' boxes take a shot
// 3 right of and 5 below the corner).
void shoot_alien_1() {
  g.shot_active = 1;
  g.shot_x = to_int(g.enemy_x(1)) + 3;
  g.shot_y = g.enemy_y(1) + 5 + 2;
}

TEST_P(Mothership, MothershipFirstClearsTheFrameAfterTheLastExplosionEnds) {
  start(GetParam(), 1);
  skip_intro();
  empty_formation();
  g.enemy_state(1) = 1;
  g.boss_alive = 0;
  g.boss_wreck_timer = 180;
  g.reactor_left_hits = g.reactor_center_hits = g.reactor_right_hits = 3;
  g.invulnerable_timer = 100000;
  shoot_alien_1();
  ASSERT_TRUE(frame());
  ASSERT_NE(g.enemy_state(1), 1) << "the alien is hit";
  // Its explosion runs 49 frames from the hit's own frame.
  EXPECT_EQ(frames_until([] { return g.enemies_left == 0; }, 100), 48);
  EXPECT_EQ(g.stage_clear, 0);
  EXPECT_EQ(g.player_y, 270);
  ASSERT_TRUE(frame());
  EXPECT_EQ(g.stage_clear, 1);
  EXPECT_EQ(g.player_y, 269) << "the fly-off starts in the frame of the clear";
}

TEST_P(Mothership, AliensFirstClearsInTheFrameOfTheNinthHit) {
  start(GetParam(), 1);
  skip_intro();
  empty_formation(0);
  g.reactor_left_hits = g.reactor_center_hits = 3;
  g.reactor_right_hits = 2;
  ASSERT_TRUE(frame());
  EXPECT_EQ(g.stage_clear, 0) << "one reactor left";
  g.shot_active = 1;
  g.shot_x = 224;
  g.shot_y = 42;
  ASSERT_TRUE(frame());
  EXPECT_EQ(g.boss_alive, 0);
  EXPECT_EQ(g.stage_clear, 1);
  EXPECT_EQ(g.player_y, 269);
  // The fly-off: 290 frames shown, the stage changes in the 291st.
  const int before = host.frames_presented();
  while (frame()) {
  }
  EXPECT_EQ(host.frames_presented() - before, 289);
  EXPECT_EQ(section, Section::stage_setup);
  EXPECT_EQ(g.stage, GetParam() + 1);
}

TEST_F(BossStage, Stage5LastStrippedAlienFallingOutClears) {
  start(5, 1);
  skip_intro();
  empty_formation();
  g.boss_alive = 0;
  g.boss_wreck_timer = 180;
  g.reactor_left_hits = g.reactor_center_hits = g.reactor_right_hits = 3;
  g.enemy_state(1) = 2;
  g.enemy_left_part(1) = g.enemy_right_part(1) = 0;
  g.enemy_y(1) = 299.5;
  ASSERT_TRUE(frame());
  EXPECT_EQ(g.enemy_state(1), 2);
  EXPECT_EQ(g.stage_clear, 0);
  ASSERT_TRUE(frame());  // 300.1: out below the screen
  EXPECT_EQ(g.enemy_state(1), 0);
  EXPECT_EQ(g.enemies_left, 0);
  EXPECT_EQ(g.stage_clear, 1) << "cleared in the frame it falls out";
  EXPECT_EQ(g.player_y, 269);
  EXPECT_EQ(g.score, 0) << "a fall-out scores nothing";
}

// --- the intro --------------------------------------------------------------------------

struct Taunt {
  int row, column;
  std::string text;
};

std::vector<Taunt> taunts(int stage) {
  if (stage == 2) return {{12, 5, "'YOU HAVE NO CHANCE TO SURVIVE!'"}, {13, 8, "'MAKE YOU TIME HA HA HA!'"}};
  return {{13, 5, "'ALL YOUR BASE ARE BELONG TO US!'"}};
}

TEST_P(Mothership, IntroZoomsInUnderTheTauntFor499Frames) {
  const int stage = GetParam();
  start(stage, 1);
  g.invulnerable_timer = 100000;
  bool enemy_fire = false;
  for (int n = 1; n <= 500; ++n) {
    ASSERT_TRUE(frame());
    if (n < 500 && any_enemy_shot()) enemy_fire = true;
    if (n < 500) {
      ASSERT_EQ(g.boss_zoom, std::floor((500 - n) / 10.0)) << "frame " << n;
      ASSERT_EQ(g.burst_active, 0) << "no burst in the intro";
    }
    if (n == 1 || n == 250 || n == 499 || n == 500) {
      SCOPED_TRACE(testing::Message() << "frame " << n);
      const Image img = shown();
      for (const Taunt& t : taunts(stage)) EXPECT_EQ(shows_text(img, t.row, t.column, t.text), n < 500);
      if (stage == 2) {
        EXPECT_FALSE(shows_text(img, 13, 5, "'")) << "stage 2's second line starts at column 8";
      }
      // Frame 1: margin 49, the rectangle (31, -48) to (279, 155).
      EXPECT_EQ(is_mothership(pixel(img, 100, 120)), n == 1 || n == 250);
      EXPECT_EQ(is_mothership(pixel(img, 33, 120)), n == 1);
      EXPECT_FALSE(is_mothership(pixel(img, 29, 120)));
      EXPECT_TRUE(is_mothership(pixel(img, 100, 50)));
      EXPECT_EQ(is_mothership(pixel(img, 79, 50)), n < 491);
    }
  }
  EXPECT_EQ(g.boss_zoom, 0);
  // The stage's own sound, once, before its first frame.
  EXPECT_EQ(plays(stage == 2 ? g.snd_anxiety : g.snd_anxiety2), 1);
  EXPECT_EQ(plays(stage == 2 ? g.snd_anxiety : g.snd_anxiety2, 0), 1);
  // Stage 2 holds its fire in the intro; stage 5's aliens fire from frame 1.
  EXPECT_EQ(enemy_fire, stage == 5);
}

// Both fire rolls are drawn for every alive alien from the first frame; the
// burst roll only from frame 500.
TEST_P(Mothership, RollsDrawnInTheIntroAndFromFrame500) {
  start(GetParam(), 1);
  g.invulnerable_timer = 100000;
  RandomMirror mirror;
  mirror.sync();
  // Keep the count of alive aliens fixed: no alien can be shot.
  for (int n = 1; n <= 500; ++n) {
    ASSERT_TRUE(frame());
    const int drawn = static_cast<int>(mirror.sync().size());
    int expected = 2 * to_int(g.enemy_count) + star_wraps();
    if (n == 500) expected += 1 + (g.burst_active == 1 ? 2 * (GetParam() == 2 ? 5 : 7) : 0);
    ASSERT_EQ(drawn, expected) << "frame " << n;
  }
}

TEST_P(Mothership, ReactorHitsCountDuringTheIntro) {
  start(GetParam(), 1);
  empty_formation();
  frames(10);
  g.shot_active = 1;
  g.shot_x = 155;
  g.shot_y = 72;
  ASSERT_TRUE(frame());
  EXPECT_GT(g.stage_countdown, 0);
  EXPECT_EQ(g.reactor_center_hits, 1);
  EXPECT_EQ(g.shot_active, 0);
  EXPECT_EQ(pixel(shown(), 10, 250), 12) << "the red flash shows in the intro too";
}

// --- bursts ------------------------------------------------------------------------------

struct BurstCase {
  int stage, level, size;
  double roll_n, roll_k_per_level;
  int dy_choices;
};

const BurstCase kBursts[] = {
    {2, 1, 5, 500, 50, 3},
    {2, 5, 5, 500, 50, 3},
    {5, 1, 7, 400, 20, 5},
    {5, 5, 7, 400, 20, 5},
};

// Frames of flight after which a bullet of each y step passes y 300.
int frames_to_leave(float dy) {
  if (dy == static_cast<float>(0.1 + 1)) return 195;
  if (dy == static_cast<float>(0.2 + 1)) return 179;
  if (dy == static_cast<float>(0.3 + 1)) return 165;
  if (dy == static_cast<float>(0.4 + 1)) return 153;
  if (dy == static_cast<float>(0.5 + 1)) return 143;
  return -1;
}

TEST_F(BossStage, BurstsFromTheCentreWithTheirStepsLeaveAtTheBottom) {
  for (const BurstCase& c : kBursts) {
    SCOPED_TRACE(testing::Message() << "stage " << c.stage << " level " << c.level);
    SetUp();
    start(c.stage, c.level);
    skip_intro();
    empty_formation();
    g.invulnerable_timer = 100000;
    RandomMirror mirror;
    mirror.sync();
    std::vector<double> drawn;
    int launch = 0;
    for (int n = 1; n <= 5000 && launch == 0; ++n) {
      ASSERT_TRUE(frame());
      drawn = mirror.sync();
      ASSERT_FALSE(drawn.empty());
      const bool two = std::floor(drawn[0] * c.roll_n - c.roll_k_per_level * c.level) == 2;
      ASSERT_EQ(g.burst_active == 1, two) << "the roll decides, frame " << n;
      if (two) launch = n;
    }
    ASSERT_GT(launch, 0);
    EXPECT_EQ(plays(g.snd_bullets, launch - 1), 1);
    const Image img = shown();
    std::set<float> dxs, dys;
    std::vector<float> launch_dy(c.size + 1, 0);
    for (int k = 1; k <= 10; ++k) {
      SCOPED_TRACE(testing::Message() << "bullet " << k);
      if (k > c.size) {
        EXPECT_EQ(g.bullet_active(k), 0);
        continue;
      }
      ASSERT_EQ(g.bullet_active(k), 1);
      // Its x step drawn first, then its y step.
      const Num dx = (std::floor(drawn[2 * k - 1] * 9) - 4) / 5;
      const Num dy = (std::floor(drawn[2 * k] * c.dy_choices) + 1) / 10 + 1;
      EXPECT_EQ(g.bullet_dx(k).v, dx.v);
      EXPECT_EQ(g.bullet_dy(k).v, dy.v);
      // One step away from (154, 86) when first drawn.
      EXPECT_EQ(g.bullet_x(k).v, Num(154 + dx).v);
      EXPECT_EQ(g.bullet_y(k).v, Num(86 + dy).v);
      EXPECT_EQ(pixel(img, to_int(g.bullet_x(k)), to_int(g.bullet_y(k))), kGreenBullet);
      launch_dy[k] = dy.v;
      dxs.insert(dx.v);
      dys.insert(dy.v);
    }
    for (float dx : dxs)
      EXPECT_TRUE(std::fabs(dx) <= 0.8f + 1e-6 && std::fabs(std::round(dx * 5) - dx * 5) < 1e-5);
    for (float dy : dys) EXPECT_GT(frames_to_leave(dy), 0) << dy;

    // Every bullet leaves at the bottom after the stated number of frames.
    std::vector<int> left_after(c.size + 1, 0);
    for (int n = 2; n <= 300; ++n) {
      ASSERT_TRUE(frame());
      for (int k = 1; k <= c.size; ++k) {
        if (left_after[k] == 0 && g.bullet_active(k) == 0) {
          left_after[k] = n;
          EXPECT_GT(g.bullet_y(k), 300);
          // Within x -2 to 310 (to float rounding): never out at a side.
          EXPECT_GE(g.bullet_x(k), -2.01);
          EXPECT_LE(g.bullet_x(k), 310.01);
        }
      }
    }
    for (int k = 1; k <= c.size; ++k)
      EXPECT_EQ(left_after[k], frames_to_leave(launch_dy[k])) << "bullet " << k;
  }
}

// The launch comes before the flight and the count: a burst whose last bullet
// leaves lets the roll be drawn from the next frame; one whose last bullet
// hits the ship, from the second frame after the hit.
TEST_P(Mothership, NewBurstRolledOnlyAfterTheCountFoundNone) {
  const struct {
    const char* name;
    bool hits_ship;
    int silent_frames;  // frames without the burst roll, the last bullet's own included
  } cases[] = {{"leaves at the bottom", false, 1}, {"hits the ship", true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    start(GetParam(), 1);
    skip_intro();
    empty_formation();
    g.burst_active = 1;
    g.bullet_active(1) = 1;
    g.bullet_dx(1) = 0;
    g.bullet_dy(1) = 1.1;
    g.bullet_x(1) = c.hits_ship ? 160 : 40;
    g.bullet_y(1) = c.hits_ship ? 268 - 1.1 : 299.5;
    RandomMirror mirror;
    mirror.sync();
    for (int n = 1; n <= c.silent_frames + 1; ++n) {
      ASSERT_TRUE(frame());
      const int drawn = static_cast<int>(mirror.sync().size()) - star_wraps();
      const bool roll = n > c.silent_frames;
      const int size = GetParam() == 2 ? 5 : 7;
      EXPECT_EQ(drawn, roll ? 1 + (g.burst_active == 1 ? 2 * size : 0) : 0) << "frame " << n;
      if (n == 1) {
        EXPECT_EQ(g.bullet_active(1), 0);
        EXPECT_EQ(g.player_explosion > 0, c.hits_ship);
        EXPECT_EQ(g.burst_active, c.hits_ship ? 1 : 0);
      }
    }
  }
}

// Bullets fly on after the mothership is destroyed and can still hit the ship.
TEST_P(Mothership, BulletsOutliveTheMothership) {
  start(GetParam(), 1);
  skip_intro();
  empty_formation();
  g.boss_alive = 0;
  g.burst_active = 1;
  g.bullet_active(1) = 1;
  g.bullet_dx(1) = 0;
  g.bullet_dy(1) = 1.2;
  g.bullet_x(1) = 160;
  g.bullet_y(1) = 250;
  EXPECT_GT(frames_until([] { return g.player_explosion > 0; }, 30), 0);
  EXPECT_EQ(g.bullet_active(1), 0);
  EXPECT_EQ(plays(g.snd_player_explosion), 1);
}

// --- red flash and pulsing draw -----------------------------------------------------------

TEST_P(Mothership, RedFlashWhileAnyReactorExplosionRunsGreyWhileTheShipExplodes) {
  start(GetParam(), 1);
  skip_intro();
  empty_formation();
  g.invulnerable_timer = 100000;
  ASSERT_TRUE(frame());
  EXPECT_LT(count_colour(shown(), 12), 1000);
  g.shot_active = 1;
  g.shot_x = 86;
  g.shot_y = 42;
  int red = 0;
  for (int n = 1; n <= 60; ++n) {
    ASSERT_TRUE(frame());
    red += count_colour(shown(), 12) > 40000;
    // 10 frames after the first, a second reactor explodes as well.
    if (n == 10) {
      g.shot_active = 1;
      g.shot_x = 224;
      g.shot_y = 42;
    }
  }
  EXPECT_EQ(red, 59) << "red from the first hit through the second explosion's 49th frame";

  // Grey wins over red.
  g.reactor_left_explosion = 1;
  g.player_explosion = 1;
  ASSERT_TRUE(frame());
  EXPECT_GT(count_colour(shown(), 7), 40000);
  EXPECT_LT(count_colour(shown(), 12), 1000);
}

TEST_P(Mothership, PulsingDrawOnlyAfterTheIntroDuringTheFlash) {
  start(GetParam(), 1);
  empty_formation();
  g.invulnerable_timer = 100000;
  // Intro, margin 0: a running reactor explosion shows only the red screen.
  g.stage_countdown = 6;
  g.reactor_left_explosion = 1;
  ASSERT_TRUE(frame());
  EXPECT_EQ(pixel(shown(), 100, 150), 12);
  EXPECT_EQ(pixel(shown(), 79, 50), 12);
  for (int n = 0; n < 5; ++n) ASSERT_TRUE(frame());
  ASSERT_EQ(g.stage_countdown, 0);
  // After the intro the enlarged copy pulses: 2 pixels larger on anim_frame
  // 1, 4 pixels larger on 2.
  for (int n = 0; n < 20; ++n) {
    ASSERT_TRUE(frame());
    ASSERT_GT(g.reactor_left_explosion, 0);
    EXPECT_TRUE(is_mothership(pixel(shown(), 79, 50)));
    EXPECT_TRUE(is_mothership(pixel(shown(), 78, 50)));
    EXPECT_EQ(is_mothership(pixel(shown(), 77, 50)), g.anim_frame == 2);
    EXPECT_EQ(pixel(shown(), 80, 50), g.anim_frame == 1 ? kMothership1 : kMothership2);
  }
  g.reactor_left_explosion = 0;
  ASSERT_TRUE(frame());
  EXPECT_FALSE(is_mothership(pixel(shown(), 79, 50)));
}

// --- formation ---------------------------------------------------------------------------------

// A turn moves the slots after the turning one the new way in the same pass:
// moving right the last alien of the first row turns the formation and the
// rows below fall two steps behind; moving left the first alien of the second
// row turns it, the rest come back into line, and that alien keeps drifting.
TEST_F(BossStage, Stage5FormationTurnShiftsTheLaterSlots) {
  for (int level : {1, 5}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    SetUp();
    start(5, level);
    g.invulnerable_timer = 1000000;
    const int cols = to_int(g.enemy_count) / (level == 1 ? 2 : 3);
    const double step = level / 10.0;
    const int row2 = cols + 1;
    for (int round = 1; round <= 2; ++round) {
      ASSERT_GT(frames_until([] { return g.formation_dir == -1; }, 20000), 0);
      EXPECT_GT(g.enemy_x(cols), 310) << "the last alien of the first row turns";
      EXPECT_NEAR(g.enemy_x(row2 + 1) - g.enemy_x(2), -2 * step, 0.01);
      ASSERT_GT(frames_until([] { return g.formation_dir == 1; }, 20000), 0);
      EXPECT_LT(g.enemy_x(row2), 1) << "the first alien of the second row turns";
      EXPECT_NEAR(g.enemy_x(row2 + 1) - g.enemy_x(2), 0, 0.01) << "back into line";
      EXPECT_NEAR(g.enemy_x(row2 + 1) - g.enemy_x(row2), 20 + 2 * step * round, 0.01);
    }
  }
}

// --- HUD ------------------------------------------------------------------------------------

TEST_F(BossStage, Stage2ShowsTheComboStage5DoesNot) {
  start(2, 1);
  skip_intro();
  g.invulnerable_timer = 100000;
  for (int i = 1; i <= 3; ++i) g.enemy_color(i) = 3;
  for (int i = 1; i <= 2; ++i) {
    g.shot_active = 1;
    g.shot_x = to_int(g.enemy_x(i)) + 3;
    g.shot_y = g.enemy_y(i) + 5 + 2;
    ASSERT_TRUE(frame());
  }
  EXPECT_EQ(g.combo, 2);
  EXPECT_EQ(g.score, 30);
  EXPECT_TRUE(shows_text(shown(), 2, 19, "x 2"));
  // A reactor hit leaves the combo alone.
  g.shot_active = 1;
  g.shot_x = 155;
  g.shot_y = 72;
  ASSERT_TRUE(frame());
  EXPECT_EQ(g.reactor_center_hits, 1);
  EXPECT_EQ(g.combo, 2);
  EXPECT_EQ(g.combo_color, 3);
  EXPECT_EQ(g.score, 30);

  SetUp();
  start(5, 1);
  ASSERT_TRUE(frame());
  EXPECT_FALSE(shows_text(shown(), 2, 19, "x"));
}

}  // namespace
}  // namespace valkore::boss_test
