// The mothership of stages 2 and 5 through the headless host: reactor zones
// and hits, destruction and wreck, stage clear, intro, bursts, red flash and
// pulsing draw, the formation's turn, the HUD and the taunts.
#include <cmath>
#include <set>

#include "tests/support/stage_fixture.h"

namespace valkore::testing {
namespace {

using namespace boss_colour;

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

class Mothership : public BossStageTest, public ::testing::WithParamInterface<int> {};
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
    SCOPED_TRACE(::testing::Message() << "shot at (" << c.shot_x << ", " << c.shot_y << ")");
    restart();
    start_stage(GetParam(), 1);
    clear_formation();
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
    SCOPED_TRACE(::testing::Message() << "player_x " << c.player_x);
    restart();
    start_stage(GetParam(), 1);
    clear_formation();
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
    restart();
    start_stage(GetParam(), 1);
    skip_intro();
    clear_formation();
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
  start_stage(GetParam(), 1);
  skip_intro();
  clear_formation();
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
  start_stage(GetParam(), 1);
  skip_intro();
  clear_formation();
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
  start_stage(GetParam(), 1);
  skip_intro();
  clear_formation(0);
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
  EXPECT_EQ(g.boss_wreck_timer, 180) << "the wreck runs its 180 frames during the fly-off";
}

TEST_F(BossStageTest, Stage5LastStrippedAlienFallingOutClears) {
  start_stage(5, 1);
  skip_intro();
  clear_formation();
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
  start_stage(stage, 1);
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
      SCOPED_TRACE(::testing::Message() << "frame " << n);
      const Image img = shown();
      for (const Taunt& t : taunts(stage)) EXPECT_EQ(text_at(img, t.row, t.column, t.text), n < 500);
      if (stage == 2) {
        EXPECT_FALSE(text_at(img, 13, 5, "'")) << "stage 2's second line starts at column 8";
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
  start_stage(GetParam(), 1);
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
  start_stage(GetParam(), 1);
  clear_formation();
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

TEST_F(BossStageTest, BurstsFromTheCentreWithTheirStepsLeaveAtTheBottom) {
  for (const BurstCase& c : kBursts) {
    SCOPED_TRACE(::testing::Message() << "stage " << c.stage << " level " << c.level);
    restart();
    start_stage(c.stage, c.level);
    skip_intro();
    clear_formation();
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
      SCOPED_TRACE(::testing::Message() << "bullet " << k);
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
    restart();
    start_stage(GetParam(), 1);
    skip_intro();
    clear_formation();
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
  start_stage(GetParam(), 1);
  skip_intro();
  clear_formation();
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
  start_stage(GetParam(), 1);
  skip_intro();
  clear_formation();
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
  start_stage(GetParam(), 1);
  clear_formation();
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
TEST_F(BossStageTest, Stage5FormationTurnShiftsTheLaterSlots) {
  for (int level : {1, 5}) {
    SCOPED_TRACE(::testing::Message() << "level " << level);
    restart();
    start_stage(5, level);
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

TEST_F(BossStageTest, Stage2ShowsTheComboStage5DoesNot) {
  start_stage(2, 1);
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
  EXPECT_TRUE(text_at(shown(), 2, 19, "x 2"));
  // A reactor hit leaves the combo alone.
  g.shot_active = 1;
  g.shot_x = 155;
  g.shot_y = 72;
  ASSERT_TRUE(frame());
  EXPECT_EQ(g.reactor_center_hits, 1);
  EXPECT_EQ(g.combo, 2);
  EXPECT_EQ(g.combo_color, 3);
  EXPECT_EQ(g.score, 30);

  restart();
  start_stage(5, 1);
  ASSERT_TRUE(frame());
  EXPECT_FALSE(text_at(shown(), 2, 19, "x"));
}

// --- the intro, further -----------------------------------------------------------------

// In the intro an alien can be killed and a destroyed reactor's overlay
// stands at its final place over the zoomed picture.
TEST_P(Mothership, IntroKillsCountAndOverlaysStandOverTheZoomedPicture) {
  start_stage(GetParam(), 1);
  clear_formation();
  g.enemy_state(1) = 1;
  g.reactor_left_hits = 3;
  g.invulnerable_timer = 100000;
  shoot_alien_1();
  ASSERT_TRUE(frame());
  ASSERT_EQ(g.stage_countdown, 499);
  EXPECT_NE(g.enemy_state(1), 1) << "the alien is hit";
  EXPECT_EQ(g.score, GetParam() == 2 ? 10 : 100);
  const Image& img = shown();
  EXPECT_EQ(pixel(img, 81, 34), kReactorLeft);
  EXPECT_EQ(pixel(img, 91, 44), kReactorLeft);
  // The zoomed picture around it (margin 49: it reaches x 31).
  EXPECT_TRUE(is_mothership(pixel(img, 80, 34)));
  EXPECT_TRUE(is_mothership(pixel(img, 40, 34)));
}

// The fire test of every alive alien, followed through its rolls: stage 2
// holds the shot while the countdown runs, stage 5 fires from frame 1; a
// busy slot fires nothing; a shot starts at (x + 4, y + 9) and falls once in
// its own frame.
TEST_P(Mothership, FireTestsFollowTheirRolls) {
  const int stage = GetParam();
  const int slots = stage == 2 ? 10 : 5;
  const double k = stage == 2 ? 100 : 50;
  const double fall = stage == 2 ? 0.5 + 1 / 10.0 : 0.8;
  start_stage(stage, 1);
  g.invulnerable_timer = 1000000;
  RandomMirror mirror;
  mirror.sync();
  int intro_twos = 0, intro_shots = 0, fight_shots = 0, busy_twos = 0;
  for (int n = 1; n <= 1500; ++n) {
    bool busy[11] = {}, was_busy[11] = {};
    for (int j = 1; j <= 10; ++j) busy[j] = was_busy[j] = g.eshot_active(j) == 1;
    std::vector<int> alive;
    for (int i = 1; i <= g.enemy_count; ++i)
      if (g.enemy_state(i) == 1) alive.push_back(i);
    ASSERT_TRUE(frame());
    const std::vector<double> drawn = mirror.sync();
    ASSERT_GE(drawn.size(), 2 * alive.size());
    bool started[11] = {};
    for (size_t a = 0; a < alive.size(); ++a) {
      const int i = alive[a];
      if (std::floor(drawn[2 * a] * 1000 - k) != 2) continue;
      const int slot = static_cast<int>(std::floor(drawn[2 * a + 1] * slots)) + 1;
      if (n < 500) ++intro_twos;
      if (busy[slot]) {
        ++busy_twos;
        continue;
      }
      if (stage == 2 && n < 500) continue;
      busy[slot] = started[slot] = true;
      (n < 500 ? intro_shots : fight_shots) += 1;
      EXPECT_EQ(g.eshot_active(slot), 1) << "frame " << n;
      EXPECT_EQ(g.eshot_x(slot).v, Num(g.enemy_x(i) + 4).v);
      EXPECT_EQ(g.eshot_y(slot).v, Num(Num(g.enemy_y(i) + 9) + fall).v);
    }
    for (int j = 1; j <= 10; ++j) {
      if (!started[j] && !was_busy[j]) {
        EXPECT_EQ(g.eshot_active(j), 0) << "slot " << j << " frame " << n;
      }
    }
  }
  EXPECT_GT(intro_twos, 0);
  EXPECT_EQ(intro_shots > 0, stage == 5);
  EXPECT_GT(fight_shots, 0);
  EXPECT_GT(busy_twos + fight_shots, 0);
}

// --- enemy shots and boss bullets against the ship ----------------------------------------

// Stage 2's shots fall 0.5 + level / 10 in slots 1 to 10, stage 5's a fixed
// 0.8 in slots 1 to 5; the stage's last slot hits the ship, the intro
// notwithstanding, and a slot the stage does not use neither falls nor hits.
TEST_F(BossStageTest, EnemyShotsFallAndHitTheShipInTheStagesSlots) {
  const struct {
    int stage, level;
    double fall;
    int slots;
  } cases[] = {{2, 1, 0.5 + 1 / 10.0, 10}, {2, 5, 0.5 + 5 / 10.0, 10}, {5, 1, 0.8, 5}, {5, 5, 0.8, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stage " << c.stage << " level " << c.level);
    restart();
    start_stage(c.stage, c.level);
    clear_formation();
    for (int j = 1; j <= 10; ++j) {
      g.eshot_active(j) = 1;
      g.eshot_x(j) = 20 * j;
      g.eshot_y(j) = 100;
    }
    ASSERT_TRUE(frame());
    for (int j = 1; j <= 10; ++j)
      EXPECT_EQ(g.eshot_y(j).v, j <= c.slots ? Num(100 + c.fall).v : 100.0f) << "slot " << j;

    for (int j = 1; j <= 10; ++j) g.eshot_active(j) = 0;
    g.eshot_active(c.slots) = 1;
    g.eshot_x(c.slots) = 165;
    g.eshot_y(c.slots) = 270 - c.fall;
    if (c.slots < 10) {
      g.eshot_active(c.slots + 1) = 1;
      g.eshot_x(c.slots + 1) = 160;
      g.eshot_y(c.slots + 1) = 270;
    }
    ASSERT_TRUE(frame());
    ASSERT_GT(g.stage_countdown, 0);
    EXPECT_GT(g.player_explosion, 0);
    EXPECT_EQ(g.eshot_active(c.slots), 0);
    if (c.slots < 10) {
      EXPECT_EQ(g.eshot_active(c.slots + 1), 1);
    }
    EXPECT_EQ(plays(g.snd_player_explosion), 1);
  }
  // A stage 5 shot from the first row (y 149) passes y 300 at its 189th step.
  restart();
  start_stage(5, 3);
  clear_formation();
  g.invulnerable_timer = 100000;
  g.eshot_active(1) = 1;
  g.eshot_x(1) = 40;
  g.eshot_y(1) = 149;
  EXPECT_EQ(frames_until([] { return g.eshot_active(1) == 0; }, 400), 189);
}

// The bullets of a burst, slots 1 to the stage's burst size, against the
// ship's box (strict bounds); each bullet that hits leaves the flight and the
// others fly on.
TEST_F(BossStageTest, BossBulletsAgainstTheShip) {
  const struct { int stage, size; } stages[] = {{2, 5}, {5, 7}, {7, 10}};
  const struct {
    double dx, dy;  // player corner minus bullet corner
    bool hits;
  } zone[] = {{10.5, 0, true}, {11, 0, false}, {-8.5, 0, true}, {-9, 0, false},
              {0, 6.5, true},  {0, 7, false},  {0, -6.5, true}, {0, -7, false}};
  for (const auto& s : stages) {
    auto setup = [&] {
      restart();
      start_stage(s.stage, 1);
      skip_intro();
      clear_formation();
      g.burst_active = 1;
    };
    auto bullet = [](int k, double x, double y) {
      g.bullet_active(k) = 1;
      g.bullet_x(k) = x;
      g.bullet_y(k) = y;
      g.bullet_dx(k) = 0;
      g.bullet_dy(k) = 0;
    };
    for (const auto& z : zone) {
      SCOPED_TRACE(::testing::Message() << "stage " << s.stage << " dx " << z.dx << " dy " << z.dy);
      setup();
      bullet(s.size, 160 - z.dx, 270 - z.dy);
      ASSERT_TRUE(frame());
      EXPECT_EQ(g.player_explosion > 0, z.hits);
      EXPECT_EQ(g.bullet_active(s.size), z.hits ? 0 : 1);
      EXPECT_EQ(plays(g.snd_player_explosion, 0), z.hits ? 1 : 0);
    }
    SCOPED_TRACE(::testing::Message() << "stage " << s.stage);
    // Two bullets on the ship both hit and leave; a third flies on.
    setup();
    bullet(1, 160, 270);
    bullet(s.size, 162, 268);
    bullet(2, 40, 100);
    g.bullet_dy(2) = 1;
    ASSERT_TRUE(frame());
    EXPECT_EQ(g.bullet_active(1), 0);
    EXPECT_EQ(g.bullet_active(s.size), 0);
    EXPECT_EQ(g.bullet_active(2), 1);
    EXPECT_EQ(g.bullet_y(2), 101);
    EXPECT_EQ(plays(g.snd_player_explosion, 0), 2);
    ASSERT_TRUE(frame());
    EXPECT_EQ(g.bullet_y(2), 102);
    EXPECT_EQ(g.burst_active, 1);
    // A slot beyond the burst and a bullet out of flight hit nothing.
    setup();
    bullet(2, 40, 100);
    bullet(3, 160, 270);
    g.bullet_active(3) = 0;
    if (s.size < 10) bullet(s.size + 1, 160, 270);
    ASSERT_TRUE(frame());
    EXPECT_EQ(g.player_explosion, 0);
    // The invulnerability: a timer of 1 reaches 0 in the frame's timer step,
    // so the bullet hits; 2 leaves 1 and the bullet passes; so it does once
    // the stage is cleared.
    for (double timer : {1.0, 2.0}) {
      setup();
      g.invulnerable_timer = timer;
      bullet(1, 160, 270);
      ASSERT_TRUE(frame());
      EXPECT_EQ(g.player_explosion > 0, timer == 1) << "timer " << timer;
    }
    setup();
    g.stage_clear = 1;
    bullet(1, 160, 270);
    ASSERT_TRUE(frame());
    EXPECT_EQ(g.player_explosion, 0);
    EXPECT_EQ(g.bullet_active(1), 1);
  }
}

// --- reactor explosions and formations ------------------------------------------------------

// Each reactor's explosion at its own place, one, two or three at once, over
// the mothership; the screen red while any runs.
TEST_P(Mothership, ReactorExplosionsAtTheirOwnPlaces) {
  const struct {
    bool left, right, center;
  } cases[] = {{true, false, false},
               {false, true, false},
               {false, false, true},
               {true, false, true},
               {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "left " << c.left << " right " << c.right << " centre " << c.center);
    restart();
    start_stage(GetParam(), 1);
    skip_intro();
    clear_formation();
    g.invulnerable_timer = 100000;
    g.reactor_left_explosion = c.left ? 1 : 0;
    g.reactor_right_explosion = c.right ? 1 : 0;
    g.reactor_center_explosion = c.center ? 1 : 0;
    ASSERT_TRUE(frame());
    const Image& img = shown();
    EXPECT_EQ(pixel(img, 68, 22) == kExplosion1, c.left);
    EXPECT_EQ(pixel(img, 208, 22) == kExplosion1, c.right);
    EXPECT_EQ(pixel(img, 138, 53) == kExplosion1, c.center);
    EXPECT_EQ(explosion_pixels(img), c.left + c.right + c.center);
    EXPECT_EQ(pixel(img, 10, 250), 12);
  }
}

// Stages 2 and 5 sweep level / 10 a frame from the first frame and never sink.
TEST_F(BossStageTest, FormationsOfStages2And5SweepWithoutSinking) {
  const struct {
    int stage, level, count, rows;
  } cases[] = {{2, 1, 20, 2}, {2, 5, 36, 3}, {5, 1, 20, 2}, {5, 5, 36, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stage " << c.stage << " level " << c.level);
    restart();
    start_stage(c.stage, c.level);
    g.invulnerable_timer = 1000000;
    ASSERT_EQ(g.enemy_count, c.count);
    ASSERT_TRUE(frame());
    EXPECT_EQ(g.enemy_x(1).v, Num(c.level / 10.0).v);
    for (int n = 0; n < 600; ++n) ASSERT_TRUE(frame());
    for (int i = 1; i <= c.count; ++i) {
      const int row = (i - 1) / (c.count / c.rows) + 1;
      ASSERT_EQ(g.enemy_y(i), 120 + 20 * row) << "slot " << i;
    }
  }
}

// A stripped alien of stage 5 falls 0.3 a frame straight down, never sweeps
// nor turns the formation wherever it stands, and is gone without points
// after its 534th, 467th or 401st step from the rows at y 140, 160 and 180.
TEST_F(BossStageTest, Stage5StrippedAliensFallWithoutSweepingOrTurning) {
  auto strip = [](int i, double x, double y) {
    g.enemy_state(i) = 2;
    g.enemy_left_part(i) = g.enemy_right_part(i) = 0;
    g.enemy_x(i) = x;
    g.enemy_y(i) = y;
  };
  start_stage(5, 1);
  clear_formation(3);
  strip(1, 315, 140);
  strip(2, 0.5, 160);
  g.enemy_state(3) = 1;
  g.enemy_x(3) = 100;
  ASSERT_TRUE(frame());
  EXPECT_EQ(g.formation_dir, 1);
  EXPECT_EQ(g.enemy_x(1), 315);
  EXPECT_EQ(g.enemy_y(1).v, Num(140 + 0.3).v);
  EXPECT_EQ(g.enemy_x(2), 0.5);
  EXPECT_EQ(g.enemy_x(3).v, Num(100 + 0.1).v);
  g.formation_dir = -1;
  ASSERT_TRUE(frame());
  EXPECT_EQ(g.formation_dir, -1);
  EXPECT_EQ(g.enemy_x(3).v, Num(Num(100 + 0.1) - 0.1).v);

  const struct {
    double y;
    int steps;
  } falls[] = {{140, 534}, {160, 467}, {180, 401}};
  for (const auto& f : falls) {
    SCOPED_TRACE(::testing::Message() << "from y " << f.y);
    restart();
    start_stage(5, 1);
    clear_formation(2);
    strip(1, 100, f.y);
    EXPECT_EQ(frames_until([] { return g.enemy_state(1) == 0; }, 1000), f.steps);
    EXPECT_EQ(g.enemies_left, 1);
    EXPECT_EQ(g.score, 0);
    EXPECT_EQ(plays(g.snd_alien_explosion), 0);
  }
}

// Stage 2: the end of a coloured alien's explosion puts its counter back to
// 1 in the same frame as the count-down of enemies_left; stage 1 leaves the
// counter where it ended.
TEST_F(BossStageTest, Stage2AlienExplosionEndResetsItsCounter) {
  for (int stage : {1, 2}) {
    restart();
    start_stage(stage, 1);
    skip_intro();
    clear_formation(2);
    g.enemy_state(1) = 1;
    g.invulnerable_timer = 100000;
    shoot_alien_1();
    ASSERT_TRUE(frame());
    ASSERT_EQ(g.enemy_state(1), 2) << "stage " << stage;
    frames_until([] { return g.enemies_left == 1; }, 100);
    EXPECT_EQ(g.enemy_state(1), 0);
    if (stage == 2) {
      EXPECT_EQ(g.enemy_explosion(1), 1);
    } else {
      EXPECT_GT(g.enemy_explosion(1), 5.8);
    }
  }
}

}  // namespace
}  // namespace valkore::testing
