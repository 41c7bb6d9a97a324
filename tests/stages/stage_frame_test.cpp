// The common stage frame, through stage 1's loop on the headless host: the
// explosion counter, the ship's hit, loss and invulnerability, its shot and
// controls, the fly-off, the music toggle, Esc and the head-up display.
#include "game/stages/stage_frame.h"

#include <cmath>

#include "tests/support/stage_fixture.h"

namespace valkore::testing {
namespace {

class StageFrame : public StageTest {
 protected:
  // Stage 1 at level 1 with no alien in play and the stars out of sight.
  void quiet_stage() {
    ASSERT_EQ(start_stage(1, 1), Section::stage1_loop);
    empty_formation();
    hide_stars();
  }
  // An enemy shot in `slot` that touches the ship in the next frame.
  static void shot_on_ship(int slot, double dx = 2) {
    g.eshot_active(slot) = 1;
    g.eshot_x(slot) = g.player_x + dx;
    g.eshot_y(slot) = g.player_y + 2;
  }
  Run run_stage1(int max, const std::function<void(int)>& each = {}) {
    return run(stage1_loop, Section::stage1_loop, max, each);
  }
  void TearDown() override { EXPECT_TRUE(host.boxes().empty()) << host.boxes().front().description; }
};

// The lengths of the runs of equal values, zeros left out.
std::vector<int> run_lengths(const std::vector<int>& v) {
  std::vector<int> out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == 0) continue;
    if (i == 0 || v[i] != v[i - 1]) out.push_back(0);
    ++out.back();
  }
  return out;
}

TEST_F(StageFrame, ExplosionPicturesHoldTheirFrameCounts) {
  struct Case {
    const char* what;
    std::function<void()> hit;
    int x, y;  // a pixel the explosion covers
    int frames;
    std::vector<int> pictures;
    std::function<bool()> ended;
  };
  const std::vector<Case> cases = {
      {"ship, step 0.1",
       [] { shot_on_ship(1); },
       161,
       271,
       49,
       {9, 11, 10, 10, 9},
       [] { return g.player_explosion == 0 && g.lives == 2; }},
      {"saucer, step 0.05",
       [] {
         g.saucer_state = 1;
         g.saucer_x = 100;
         g.saucer_y = 20;
         g.shot_active = 1;
         g.shot_x = 108;
         g.shot_y = 30;
       },
       93,
       13,
       96,
       {20, 20, 20, 19, 17},
       [] { return g.saucer_state == 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quiet_stage();
    c.hit();
    std::vector<int> shown;
    bool ended_early = false;
    run_stage1(c.frames, [&](int call) {
      shown.push_back(explosion_at(c.x, c.y));
      if (call < c.frames && c.ended()) ended_early = true;
    });
    EXPECT_EQ(run_lengths(shown), c.pictures);
    EXPECT_EQ(shown.front(), 1);  // the hit frame itself is the first
    EXPECT_FALSE(ended_early);
    EXPECT_TRUE(c.ended());
    run_stage1(1);
    EXPECT_EQ(explosion_at(c.x, c.y), 0);
  }
}

TEST_F(StageFrame, HitLossAndInvulnerabilityTimeline) {
  quiet_stage();
  shot_on_ship(1);  // hit in frame k = 1
  for (int slot = 2; slot <= 10; ++slot) {
    g.eshot_active(slot) = 1;
    g.eshot_x(slot) = 20 * slot;
    g.eshot_y(slot) = 40;
  }
  // A player shot and a burst in flight: neither is touched by the loss.
  g.shot_active = 1;
  g.shot_x = 50;
  g.shot_y = 200;
  g.burst_active = 1;
  g.bullet_active(3) = 1;
  host.press(kKeyRight);
  struct Frame {
    bool grey, ship;
    double x, lives, explosion, invulnerable, anim_frame;
    int shots_in_flight;
  };
  std::vector<Frame> f(1);  // f[n] is frame n
  run_stage1(260, [&](int call) {
    int shots = 0;
    for (int slot = 1; slot <= 10; ++slot) shots += g.eshot_active.at(slot) == 1;
    const uint8_t at_ship = pixel(shown(), static_cast<int>(g.player_x) + 1, 271);
    if (call == 49) {
      EXPECT_EQ(g.shot_active, 1);
      EXPECT_EQ(g.shot_y, 200 - 2 * 49);
      EXPECT_EQ(g.bullet_active(3), 1);
      EXPECT_EQ(g.burst_active, 1);
    }
    f.push_back({pixel(shown(), 300, 150) == 7,
                 at_ship == colour("img_player(1)") || at_ship == colour("img_player(2)"), g.player_x,
                 g.lives, g.player_explosion, g.invulnerable_timer, g.anim_frame, shots});
    // A shot on the ship in frame 228 is ignored, and hits in frame 229.
    if (call == 227) shot_on_ship(1, 3);
  });
  ASSERT_EQ(f.size(), 261u);
  for (int n = 1; n <= 49; ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(f[n].grey);
    EXPECT_FALSE(f[n].ship);
    EXPECT_EQ(f[n].x, 160);  // no control while exploding
    EXPECT_EQ(f[n].lives, n < 49 ? 3 : 2);
  }
  EXPECT_EQ(f[48].shots_in_flight, 9);
  EXPECT_EQ(f[49].shots_in_flight, 0);  // every enemy shot vanishes with the ship
  int shown = 0;
  for (int n = 50; n <= 228; ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(f[n].grey);
    EXPECT_EQ(f[n].x, std::min(305, 160 + n - 49));  // moves again, and holds at the edge
    EXPECT_EQ(f[n].ship, f[n].anim_frame == 1);      // blinking
    EXPECT_GT(f[n].invulnerable, 0);
    EXPECT_EQ(f[n].explosion, 0);
    if (n >= 60 && n < 80) shown += f[n].ship;
  }
  EXPECT_EQ(shown, 8);  // 8 frames on, 12 off
  EXPECT_EQ(f[228].invulnerable, 1);
  EXPECT_EQ(f[229].invulnerable, 0);
  EXPECT_GT(f[229].explosion, 0);  // hit again from the frame the timer reaches 0
  const auto blasts = sounds_of(g.snd_player_explosion);
  ASSERT_EQ(blasts.size(), 2u);
  EXPECT_EQ(blasts[0].frame, 0);
  EXPECT_EQ(blasts[1].frame, 228);
}

// The enemy shot's corner must lie strictly inside the ship's box, and only
// an intact-or-exploding, not invulnerable, not flying-off ship is hit.
TEST_F(StageFrame, EnemyShotHitBox) {
  struct Case {
    double dx, dy;  // player minus shot
    double invulnerable, active, clear, explosion;
    bool hits;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 1, 0, 0, true},    {-14.5, 6.5, 0, 1, 0, 0, true}, {0.5, -13.5, 0, 1, 0, 0, true},
      {1, 0, 0, 1, 0, 0, false},   {-15, 0, 0, 1, 0, 0, false},    {0, 7, 0, 1, 0, 0, false},
      {0, -14, 0, 1, 0, 0, false}, {0, 0, 1, 1, 0, 0, false},      {0, 0, 0, 0, 0, 0, false},
      {0, 0, 0, 1, 1, 0, false},   {0, 0, 0, 1, 0, 3.2, true},  // exploding: starts over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy << " inv " << c.invulnerable << " clear "
                                      << c.clear << " expl " << c.explosion);
    restart();
    g.player_x = 160;
    g.player_y = 270;
    g.invulnerable_timer = c.invulnerable;
    g.stage_clear = c.clear;
    g.player_explosion = c.explosion;
    g.eshot_active(4) = c.active;
    g.eshot_x(4) = 160 - c.dx;
    g.eshot_y(4) = 270 - c.dy;
    enemy_shot_hit_test(4);
    EXPECT_EQ(g.player_explosion, c.hits ? 1 : c.explosion);
    EXPECT_EQ(g.eshot_active(4), c.hits ? 0 : c.active);
    EXPECT_EQ(sounds_of(g.snd_player_explosion).size(), c.hits ? 1u : 0u);
  }
}

TEST_F(StageFrame, BossBulletHitBox) {
  struct Case {
    double dx, dy;  // player minus bullet
    int slot, burst_size;
    double burst, invulnerable, clear;
    bool hits;
  };
  const std::vector<Case> cases = {
      {0, 0, 2, 5, 1, 0, 0, true},   {10.5, 6.5, 2, 5, 1, 0, 0, true}, {-8.5, -6.5, 2, 5, 1, 0, 0, true},
      {11, 0, 2, 5, 1, 0, 0, false}, {-9, 0, 2, 5, 1, 0, 0, false},    {0, 7, 2, 5, 1, 0, 0, false},
      {0, -7, 2, 5, 1, 0, 0, false}, {0, 0, 2, 5, 0, 0, 0, false},     {0, 0, 2, 5, 1, 1, 0, false},
      {0, 0, 2, 5, 1, 0, 1, false},  {0, 0, 6, 5, 1, 0, 0, false},  // beyond the burst
      {0, 0, 10, 10, 1, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy << " slot " << c.slot << "/" << c.burst_size);
    restart();
    g.player_x = 160;
    g.player_y = 270;
    g.burst_active = c.burst;
    g.invulnerable_timer = c.invulnerable;
    g.stage_clear = c.clear;
    g.bullet_active(c.slot) = 1;
    g.bullet_x(c.slot) = 160 - c.dx;
    g.bullet_y(c.slot) = 270 - c.dy;
    boss_bullet_hit_test(c.burst_size);
    EXPECT_EQ(g.player_explosion, c.hits ? 1 : 0);
    EXPECT_EQ(g.bullet_active(c.slot), c.hits ? 0 : 1);
    EXPECT_EQ(sounds_of(g.snd_player_explosion).size(), c.hits ? 1u : 0u);
  }
  // Several bullets on the ship in one frame: each is removed, each sounds.
  restart();
  g.player_x = 160;
  g.player_y = 270;
  g.burst_active = 1;
  for (int slot : {1, 3, 4}) {
    g.bullet_active(slot) = 1;
    g.bullet_x(slot) = 160;
    g.bullet_y(slot) = slot == 4 ? 100 : 270;
  }
  boss_bullet_hit_test(5);
  EXPECT_EQ(g.bullet_active(1), 0);
  EXPECT_EQ(g.bullet_active(3), 0);
  EXPECT_EQ(g.bullet_active(4), 1);
  EXPECT_EQ(sounds_of(g.snd_player_explosion).size(), 2u);
}

TEST_F(StageFrame, SecondHitRestartsTheExplosionAndCostsOneShip) {
  quiet_stage();
  shot_on_ship(1);
  std::vector<double> lives(1), explosion(1);
  run_stage1(100, [&](int call) {
    lives.push_back(g.lives);
    explosion.push_back(g.player_explosion);
    if (call == 20) shot_on_ship(2);  // hits in frame 21
  });
  EXPECT_FLOAT_EQ(explosion[20], 3.0f);
  EXPECT_FLOAT_EQ(explosion[21], 1.1f);
  EXPECT_EQ(lives[68], 3);
  EXPECT_EQ(lives[69], 2);  // 49 frames from the second hit's own frame
  EXPECT_EQ(lives[100], 2);
  EXPECT_EQ(sounds_of(g.snd_player_explosion).size(), 2u);
}

TEST_F(StageFrame, LastShipLostEndsTheGameWithoutItsFinalFrame) {
  quiet_stage();
  g.lives = 1;
  shot_on_ship(1);
  const Run r = run_stage1(100);
  EXPECT_EQ(r.next, Section::game_over);
  EXPECT_EQ(r.calls, 49);
  EXPECT_EQ(host.frames_presented(), 48);
  EXPECT_EQ(g.lives, 0);
  EXPECT_GT(g.player_explosion, 5.8f);
}

TEST_F(StageFrame, ShotLeavesInIts131stStepAndSpaceHeldFiresAgain) {
  quiet_stage();
  host.press(kKeySpace);
  std::vector<double> shot_y(1);
  run_stage1(140, [&](int) { shot_y.push_back(g.shot_active == 1 ? double(g.shot_y) : -1); });
  for (int n = 1; n <= 131; ++n) EXPECT_EQ(shot_y[n], 260 - 2 * (n - 1)) << n;
  EXPECT_EQ(shot_y[132], 260);  // the 131st step takes it off; a new one starts at once
  const auto fired = sounds_of(g.snd_player_fire);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0].frame, 0);
  EXPECT_EQ(fired[1].frame, 131);
}

TEST_F(StageFrame, SpaceHeldFiresAgainInTheFrameOfAKill) {
  quiet_stage();
  g.enemy_count = 1;
  g.enemy_state(1) = 1;
  g.enemy_x(1) = 150;
  g.enemy_y(1) = 200;
  g.enemy_color(1) = 1;
  host.press(kKeySpace);
  int kill_frame = 0;
  double shot_y_then = 0;
  run_stage1(60, [&](int call) {
    if (kill_frame == 0 && g.score > 0) {
      kill_frame = call;
      shot_y_then = g.shot_y;
    }
  });
  ASSERT_GT(kill_frame, 0);
  EXPECT_EQ(shot_y_then, 260);
  const auto fired = sounds_of(g.snd_player_fire);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[1].frame, kill_frame - 1);
}

TEST_F(StageFrame, ControlsAndEdges) {
  struct Case {
    std::vector<int> keys;
    double x, explosion, clear;
    double want_x;
    bool fires;
  };
  const std::vector<Case> cases = {
      {{kKeyRight}, 160, 0, 0, 161, false},
      {{kKeyLeft}, 160, 0, 0, 159, false},
      {{kKeyLeft, kKeyRight}, 160, 0, 0, 160, false},
      {{kKeyLeft}, 1, 0, 0, 1, false},
      {{kKeyRight}, 305, 0, 0, 305, false},
      {{kKeyRight, kKeySpace}, 160, 1, 0, 160, false},  // exploding: no control
      {{kKeySpace}, 160, 0, 0, 160, true},
      {{kKeyRight, kKeySpace}, 160, 0, 1, 161, false},  // flying off: steers, no fire
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    restart();
    quiet_stage();
    g.player_x = c.x;
    g.player_explosion = c.explosion;
    g.stage_clear = c.clear;
    for (int k : c.keys) host.press(k);
    run_stage1(1);
    EXPECT_EQ(g.player_x, c.want_x);
    EXPECT_EQ(g.shot_active == 1, c.fires);
    EXPECT_EQ(sounds_of(g.snd_player_fire).size(), c.fires ? 1u : 0u);
    if (c.fires) {
      EXPECT_EQ(g.shot_x, c.x + 6);
    }
  }
}

TEST_F(StageFrame, FlyOffTakes290PresentedFrames) {
  ASSERT_EQ(start_stage(1, 1), Section::stage1_loop);
  g.enemy_count = 1;
  g.enemies_left = 1;
  g.enemy_state(1) = 2;
  g.enemy_explosion(1) = 5.75;  // the last explosion ends in the first frame
  host.press(kKeyRight);
  std::vector<double> y;
  const Run r = run_stage1(400, [&](int call) {
    y.push_back(g.player_y);
    if (call == 1) {
      shot_on_ship(1);  // passes through the climbing ship
      host.press(kKeySpace);
    }
  });
  EXPECT_EQ(r.next, Section::stage_setup);
  EXPECT_EQ(r.calls, 291);
  EXPECT_EQ(host.frames_presented(), 290);
  EXPECT_EQ(y.front(), 269);  // the first climb is in the clearing frame
  EXPECT_EQ(y.back(), -20);
  EXPECT_EQ(g.player_y, -21);
  EXPECT_EQ(g.stage, 2);
  EXPECT_EQ(g.player_x, 305);
  EXPECT_EQ(g.player_explosion, 0);
  EXPECT_TRUE(sounds_of(g.snd_player_fire).empty());
}

TEST_F(StageFrame, TypedLowerCaseSSwitchesTheMusicOneKeyAFrame) {
  using Op = HeadlessHost::SoundOp;
  struct Case {
    std::string typed;
    std::vector<std::pair<int, Op>> events;  // (frame, op) of snd_music
    double music_on;
  };
  const std::vector<Case> cases = {
      {"s", {{0, Op::loop}}, 1},
      {"S", {}, 0},
      {"ss", {{0, Op::loop}, {1, Op::stop}}, 0},
      {"xs", {{1, Op::loop}}, 1},
      {"sSs", {{0, Op::loop}, {2, Op::stop}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    restart();
    quiet_stage();
    host.type(c.typed);
    run_stage1(4);
    std::vector<std::pair<int, Op>> got;
    for (const auto& e : sounds_of(g.snd_music)) got.emplace_back(e.frame, e.op);
    EXPECT_EQ(got, c.events);
    EXPECT_EQ(g.music_on, c.music_on);
  }
}

TEST_F(StageFrame, EscEndsTheProgramBeforeTheFrameIsDrawn) {
  quiet_stage();
  host.press(kKeyEsc);
  EXPECT_THROW(stage1_loop(), GameStop);
  EXPECT_EQ(host.frames_presented(), 0);
}

TEST_F(StageFrame, HeadUpDisplayColumns) {
  struct Case {
    double score, high, combo;
    std::vector<std::tuple<int, int, std::string, int>> texts;  // row, column, text, colour
  };
  const std::vector<Case> cases = {
      {0,
       1000,
       0,
       {{1, 4, "SCORE", 12},
        {1, 29, "HIGH-SCORE", 12},
        {2, 8, "0", 15},
        {2, 35, "1000", 15},
        {2, 19, "x", 15},
        {2, 21, "0", 15}}},
      {12345, 120, 3, {{2, 4, "12345", 15}, {2, 36, "120", 15}, {2, 19, "x", 15}, {2, 21, "3", 15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    quiet_stage();
    g.score = c.score;
    g.high_score = c.high;
    g.combo = c.combo;
    run_stage1(1);
    for (const auto& [row, column, text, col] : c.texts) {
      EXPECT_TRUE(text_shown(row, column, text, col)) << text;
    }
    EXPECT_FALSE(text_shown(2, 9, "0", 15));  // nothing one column off
    // Three life icons, 10 by 10, at x 10, 20 and 30.
    EXPECT_EQ(pixel(shown(), 10, 290), colour("img_player(1)"));
    EXPECT_EQ(pixel(shown(), 39, 299), colour("img_player(1)"));
    EXPECT_EQ(pixel(shown(), 40, 290), 0);
    EXPECT_EQ(pixel(shown(), 9, 290), 0);
  }
}

TEST_F(StageFrame, StarFieldVariants) {
  struct Case {
    StarFall fall;
    double level, x, y, speed;
    double want_x, want_y;
  };
  const std::vector<Case> cases = {
      {StarFall::own_speed, 1, 100, 50, 1.16, 100, 51.16}, {StarFall::slow, 1, 100, 50, 1.16, 100, 50.2},
      {StarFall::end_screen, 1, 100, 50, 1.16, 100, 50.5}, {StarFall::stage7, 1, 100, 50, 1.16, 100.5, 52.2},
      {StarFall::stage7, 5, 200, 50, 1.16, 199.5, 53},     {StarFall::stage7, 3, 160, 50, 1.16, 160, 52.6},
      {StarFall::stage7, 3, 159.5, 50, 1.16, 160, 52.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.fall) << " x " << c.x);
    reset_world();
    g.level = c.level;
    for (int i = 1; i <= 100; ++i) {
      g.star_x.at(i) = c.x;
      g.star_y.at(i) = c.y;
      g.star_color.at(i) = 9;
      g.star_speed.at(i) = c.speed;
    }
    clear_screen(0);
    starfield_step(c.fall);
    EXPECT_EQ(g.star_x.at(50), Num(c.want_x));
    EXPECT_EQ(g.star_y.at(50), Num(c.want_y));
    EXPECT_EQ(screen_image().at(static_cast<int>(to_int(c.want_x)), static_cast<int>(to_int(c.want_y))), 9);
  }
  // A star past y 300 is plotted there once (off the screen), then comes
  // back at the top at a new x.
  reset_world();
  start_headless(host);
  const double r = random_number();
  start_headless(host);
  g.star_y.at(1) = 299.5;
  g.star_speed.at(1) = 1.16;
  g.star_color.at(1) = 9;
  g.star_speed.at(2) = 1.16;
  clear_screen(0);
  starfield_step(StarFall::own_speed);
  EXPECT_NE(screen_image().at(static_cast<int>(g.star_x.at(1)), 0), 9);  // drawn there from the next frame
  EXPECT_EQ(g.star_x.at(1), std::floor(r * 320));
  EXPECT_EQ(g.star_y.at(1), 0);
  EXPECT_EQ(g.star_y.at(2), Num(1.16));  // the others fell without a wrap
}

TEST_F(StageFrame, FrameClearColours) {
  struct Case {
    bool red;
    double explosion;
    int want;
  };
  for (const Case c : {Case{false, 0, 0}, Case{true, 0, 12}, Case{true, 1.5, 7}, Case{false, 1.5, 7}}) {
    SCOPED_TRACE(::testing::Message() << c.red << " " << c.explosion);
    g.player_explosion = c.explosion;
    set_pixel(5, 5, 9);
    frame_clear(c.red);
    EXPECT_EQ(screen_image().at(5, 5), c.want);
    EXPECT_EQ(screen_image().at(319, 299), c.want);
  }
}

}  // namespace
}  // namespace valkore::testing
