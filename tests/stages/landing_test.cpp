// The landing: the touch-down window, the crash, the bonus, the level advance
// and the texts, through the landing's own sections on the headless host.
#include "game/stages/stage_frame.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/stage_fixture.h"

namespace valkore::testing {
namespace {

// Each test enters stage 8 through setup, dispatch and landing start, then drives landing_loop
// frame by frame. TearDown fails any test that leaves an entry in host.boxes().
class Landing : public StageTest {
 protected:
  void TearDown() override { EXPECT_TRUE(host.boxes().empty()); }

  // Stage 8 entered as the dispatch enters it, with the pad put at `pad`.
  void begin(double level, double pad, double lives = 3) {
    g.level = level;
    g.lives = lives;
    g.stage = 8;
    ASSERT_EQ(stage_setup(), Section::stage_dispatch);
    ASSERT_EQ(stage_dispatch(), Section::landing_start);
    ASSERT_EQ(landing_start(), Section::landing_loop);
    // The pad is placed after landing_start on purpose. landing_start draws its own pad position
    // from a random number, so a value set earlier would be overwritten.
    g.pad_x = pad;
    hide_stars();
  }
  // The ship placed so that this frame's gravity and motion bring it to
  // y 270 (inside the touch-down window) at speed v.
  static void arrive_at(double v) {
    // Gravity adds 0.001 in the frame, and the ship then moves by the new speed. For v 0.19:
    // land_vy is 0.189, then becomes 0.19, and player_y 269.81 + 0.19 gives 270.
    g.land_vy = v - 0.001;
    g.player_y = 270 - v;
  }
  // Calls landing_loop up to n times from Section::landing_loop, passing each call's index to
  // `each`. The Run holds the section that follows and the number of calls.
  Run frames(int n, const std::function<void(int)>& each = {}) {
    return run(landing_loop, Section::landing_loop, n, each);
  }
};

// Only a speed above 0 and below 0.2 at y 270 lands. The cases 0.01 and 0.19 land, while 0.2, 0.5,
// 0 and -0.1 crash. Each landing plays the landed sound and each crash the explosion sound.
TEST_F(Landing, TouchDownWindowSpeeds) {
  struct Case {
    const char* what;
    double v;
    bool lands;
  };
  const std::vector<Case> cases = {
      {"0.19", 0.19, true},    {"0.2", 0.2, false},     {"0.5", 0.5, false},
      {"at rest", 0.0, false}, {"rising", -0.1, false}, {"slow", 0.01, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from fresh state, so no speed, timer or sound from the previous case
    // carries over.
    restart();
    begin(1, 150);
    arrive_at(c.v);
    frames(1);
    EXPECT_NEAR(g.player_y, 270, 0.01);
    EXPECT_EQ(g.landed_timer, c.lands ? 2 : 0);
    EXPECT_EQ(g.crash_explosion > 0, !c.lands);
    EXPECT_EQ(sounds_of(g.snd_landed).size(), c.lands ? 1u : 0u);
    EXPECT_EQ(sounds_of(g.snd_player_explosion).size(), c.lands ? 0u : 1u);
  }
}

// The bonus is 10000 - 5 * 599 = 7005, and the touch-down frame costs 5 more, giving 7000.
// landed_timer is 2 after the first call and rises by one each call. It reaches 300 at call 299,
// which is when the bonus is paid.
TEST_F(Landing, TouchDownAtTimer600Pays7000WhenLandedTimerReaches300) {
  begin(1, 150);
  g.landing_timer = 599;
  g.landing_bonus = 10000 - 5 * 599;
  arrive_at(0.1);
  // The leading 0 makes score[k] the score after the k-th call.
  std::vector<double> score(1);
  frames(400, [&](int) { score.push_back(g.score); });
  EXPECT_EQ(g.landing_bonus, 7000);
  EXPECT_EQ(score[298], 0);
  EXPECT_EQ(score[299], 7000);  // landed frame 299: landed_timer 300
  EXPECT_EQ(score[400], 7000);
  EXPECT_TRUE(text_shown(3, 15, "BONUS: 7000"));
}

// Without a key the ship falls from y 80, gaining 0.001 per frame until it reaches exactly 0.5 at
// call 501. It crashes at call 628 over the pad and at call 636 beside it.
TEST_F(Landing, WithoutAKeyTheShipCrashesOnOrBesideThePad) {
  struct Case {
    double pad;
    int crash_frame;
  };
  for (const Case c : {Case{150, 628}, Case{250, 636}}) {
    SCOPED_TRACE(c.pad);
    restart();
    begin(1, c.pad);
    int crashed = 0, full_speed = 0;
    frames(700, [&](int call) {
      if (crashed == 0 && g.crash_explosion > 0) crashed = call;
      if (full_speed == 0 && g.land_vy == 0.5) full_speed = call;
    });
    EXPECT_EQ(crashed, c.crash_frame);
    EXPECT_EQ(full_speed, 501);
    const auto blasts = sounds_of(g.snd_player_explosion);
    ASSERT_EQ(blasts.size(), 1u);
    // The explosion sound is recorded with a frame number one less than the call in which
    // crash_explosion first shows.
    EXPECT_EQ(blasts[0].frame, c.crash_frame - 1);
  }
}

// A crash presents 48 frames, each with the grey pixel at (300, 100), in 49 calls. It then costs
// one ship, clears crash_explosion and leaves galaxy_clean at 0.
TEST_F(Landing, CrashShows48GreyFramesThenCostsAShip) {
  struct Case {
    double lives;
    Section next;
  };
  // With 3 lives the landing starts again. With the last life the next section is game_over.
  for (const Case c : {Case{3, Section::landing_start}, Case{1, Section::game_over}}) {
    SCOPED_TRACE(c.lives);
    restart();
    begin(1, 150, c.lives);
    arrive_at(0.5);
    std::vector<int> pictures;
    int grey = 0;
    const Run r = frames(100, [&](int) {
      grey += pixel(shown(), 300, 100) == 7;
      pictures.push_back(explosion_at(151, 266));
    });
    EXPECT_EQ(r.next, c.next);
    EXPECT_EQ(r.calls, 49);
    EXPECT_EQ(host.frames_presented(), 48);
    EXPECT_EQ(grey, 48);
    // Collapses consecutive equal explosion pictures into run lengths. The expected runs 9, 11,
    // 10, 10 and 8 add up to 48 frames.
    std::vector<int> runs;
    for (size_t i = 0; i < pictures.size(); ++i) {
      if (i == 0 || pictures[i] != pictures[i - 1]) runs.push_back(0);
      ++runs.back();
    }
    EXPECT_EQ(runs, (std::vector<int>{9, 11, 10, 10, 8}));
    EXPECT_EQ(g.lives, c.lives - 1);
    EXPECT_EQ(g.crash_explosion, 0);
    EXPECT_EQ(g.galaxy_clean, 0);
  }
  // With ships left the landing starts again: a new pad, the ship at the top,
  // the full bonus.
  restart();
  begin(1, 150);
  arrive_at(0.5);
  ASSERT_EQ(frames(100).next, Section::landing_start);
  // The bonus is set to a different value so that landing_start's reset to 10000 can be seen.
  g.landing_bonus = 3;
  // Peeks at the next random draw, from which pad_x = floor(r * 160) + 100 falls in 100..259. For
  // example, r 0.5 gives 180.
  const double r = upcoming_draws(1).front();
  EXPECT_EQ(landing_start(), Section::landing_loop);
  EXPECT_EQ(g.pad_x, std::floor(r * 160) + 100);  // one new draw at every start
  EXPECT_EQ(g.player_x, 155);
  EXPECT_EQ(g.player_y, 80);
  EXPECT_EQ(g.landing_bonus, 10000);
  EXPECT_EQ(g.landing_timer, 0);
  EXPECT_EQ(g.land_vy, 0);
  EXPECT_GE(g.pad_x, 100);
  EXPECT_LE(g.pad_x, 259);
  EXPECT_EQ(g.pad_x, std::floor(g.pad_x));
}

// Levels 1 to 4 leave for takeoff after 599 landed frames, showing READY from frame 350. Level 5
// runs 699 frames and shows the galaxy text from frame 450, setting galaxy_clean in that same
// frame. It keeps level 5 and stage 8.
TEST_F(Landing, LevelAdvanceAndTheGalaxyClean) {
  struct Case {
    double level;
    Section next;
    int landed_frames;            // presented after the touch-down
    int ready_from, galaxy_from;  // landed frame each text starts in, 0 never
  };
  const std::vector<Case> cases = {
      {1, Section::takeoff_start, 599, 350, 0},
      {4, Section::takeoff_start, 599, 350, 0},
      {5, Section::game_over, 699, 0, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    restart();
    begin(c.level, 150);
    arrive_at(0.1);
    int ready_first = 0, galaxy_first = 0, ready_frames = 0, galaxy_frames = 0, clean_first = 0;
    bool congratulated = true;
    const Run r = frames(1000, [&](int call) {
      congratulated = congratulated && text_shown(7, 13, "CONGRATULATIONS!");
      if (text_shown(8, 11, "READY FOR NEXT LEVEL?")) {
        ++ready_frames;
        if (ready_first == 0) ready_first = call;
      }
      if (text_shown(9, 9, "THE GALAXY IS CLEAN NOW !")) {
        ++galaxy_frames;
        if (galaxy_first == 0) galaxy_first = call;
      }
      if (clean_first == 0 && g.galaxy_clean == 1) clean_first = call;
    });
    EXPECT_EQ(r.next, c.next);
    EXPECT_EQ(host.frames_presented(), c.landed_frames);
    EXPECT_TRUE(congratulated);
    EXPECT_EQ(ready_first, c.ready_from);
    EXPECT_EQ(galaxy_first, c.galaxy_from);
    // Once a text appears it stays through the last presented frame. For example, 599 - 350 + 1
    // gives 250 frames.
    EXPECT_EQ(ready_frames, c.ready_from ? c.landed_frames - c.ready_from + 1 : 0);
    EXPECT_EQ(galaxy_frames, c.galaxy_from ? c.landed_frames - c.galaxy_from + 1 : 0);
    EXPECT_EQ(clean_first, c.galaxy_from);
    EXPECT_EQ(g.level, c.level < 5 ? c.level + 1 : 5);
    EXPECT_EQ(g.stage, c.level < 5 ? 1 : 8);
    // The bonus is 10000 minus the 5 of the touch-down frame itself.
    EXPECT_EQ(g.score, 10000 - 5);  // touched down in the first frame
  }
}

// Holding a side key with space climbs the ship to the top and slides it to x 1 or x 305, where
// land_vx ends at 0. The landing never ends in 2000 frames.
TEST_F(Landing, ShipStaysOnTheScreen) {
  struct Case {
    int side;
    double edge;
  };
  for (const Case c : {Case{kKeyLeft, 1}, Case{kKeyRight, 305}}) {
    SCOPED_TRACE(c.edge);
    restart();
    begin(1, 150);
    host.press(c.side);
    host.press(kKeySpace);  // climbs to the top and stays there
    double min_x = 1000, max_x = -1000, min_y = 1000;
    const Run r = frames(2000, [&](int) {
      min_x = std::min(min_x, double(g.player_x));
      max_x = std::max(max_x, double(g.player_x));
      min_y = std::min(min_y, double(g.player_y));
    });
    EXPECT_EQ(r.next, Section::landing_loop);
    EXPECT_GE(min_x, 1);
    EXPECT_LE(max_x, 305);
    EXPECT_GE(min_y, 0);
    EXPECT_LT(g.player_y, 0.01);
    EXPECT_NEAR(g.player_x, c.edge, 0.25);
    EXPECT_EQ(g.land_vx, 0);
  }
}

// The text shows only while anim_frame is 1 and landing_timer is under 160. At 8 frames of every
// 20, that gives at least 56 frames. After 300 frames the bonus is 10000 - 5 * 300 = 8500.
TEST_F(Landing, BackToHomeBlinksInTheFirst159Frames) {
  begin(1, 150);
  host.press(kKeySpace);
  int shown = 0, late = 0;
  frames(300, [&](int) {
    const bool on = text_shown(8, 15, "BACK TO HOME!");
    EXPECT_EQ(on, g.anim_frame == 1 && g.landing_timer < 160) << g.landing_timer;
    if (on && g.landing_timer <= 159) ++shown;
    if (on && g.landing_timer > 159) ++late;
  });
  EXPECT_GE(shown, 8 * 7);  // 8 frames of every 20
  EXPECT_EQ(late, 0);
  EXPECT_TRUE(text_shown(3, 15, "BONUS: 8500"));
  // Row 2, column 19 is where the boss stages show the combo as "x 2".
  EXPECT_FALSE(text_shown(2, 19, "x"));  // the head-up display without the combo
}

// The first two cases are the pad's outer bounds, where the ship crashes by call 636. The other
// two come over the pad at y 271 or 272, below the window, and crash in their first frame.
TEST_F(Landing, EveryDescentEndsInATouchDownOrACrash) {
  // The pad's outer bounds, and a ship that comes over the pad from the
  // side below the touch-down window.
  struct Case {
    const char* what;
    double pad, x, y, vx, vy;
    int crash_by;  // the crash comes in this frame at the latest
  };
  const std::vector<Case> cases = {
      {"x at pad_x - 10", 165, 155, 80, 0, 0, 636},
      {"x at pad_x + 40", 115, 155, 80, 0, 0, 636},
      {"over the pad at y 272", 150, 139.9, 272, 0.2, 0.299, 1},
      {"over the pad at y 271", 150, 190.1, 271, -0.2, 0.049, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    begin(1, c.pad);
    g.player_x = c.x;
    g.player_y = c.y;
    g.land_vx = c.vx;
    g.land_vy = c.vy;
    int crashed = 0;
    frames(700, [&](int call) {
      if (crashed == 0 && g.crash_explosion > 0) crashed = call;
    });
    EXPECT_GT(crashed, 0);
    EXPECT_LE(crashed, c.crash_by);
  }
  // Without a key, from every place of the pad.
  for (int pad = 100; pad <= 259; ++pad) {
    SCOPED_TRACE(pad);
    begin(1, pad);
    double lowest = 0;
    const Run r = frames(800, [&](int) { lowest = std::max(lowest, double(g.player_y)); });
    EXPECT_EQ(r.next, Section::landing_start);
    EXPECT_LE(lowest, 274);
  }
}

// Typing "s" turns the looping music on in every phase. Esc throws GameStop from landing_loop
// before a frame is presented.
TEST_F(Landing, MusicAndEscInEveryPhase) {
  struct Case {
    const char* what;
    std::function<void()> phase;
  };
  const std::vector<Case> cases = {
      {"descending", [] {}},
      {"crashed", [] { arrive_at(0.5); }},
      {"landed", [] { arrive_at(0.1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    begin(1, 150);
    c.phase();
    frames(2);
    host.type("s");
    frames(1);
    EXPECT_EQ(g.music_on, 1);
    EXPECT_TRUE(host.looping(static_cast<int>(g.snd_music)));
    host.press(kKeyEsc);
    const int presented = host.frames_presented();
    EXPECT_THROW(landing_loop(), GameStop);
    EXPECT_EQ(host.frames_presented(), presented);
  }
}

TEST_F(Landing, LevelFiveLandingEndsTheGameAsWon) {
  // The end of the game writes datavalkore/score.txt: run it in a folder of
  // its own, with the two pictures the end screens draw.
  const ProgramFolder folder;
  write_solid_png("doctor.png", 40, 60, 2);
  write_solid_png("logo.png", 40, 20, 3);
  g.img_doctor_win = load_picture("doctor.png");
  g.img_studio_logo = load_picture("logo.png");
  // Fills the hall of fame with 1000, 900, down to 100, so the final score of 59995 takes first
  // place.
  for (int i = 1; i <= 10; ++i) g.hof_score.at(i) = 1100 - 100 * i;
  begin(5, 150);
  g.score = 50000;
  arrive_at(0.1);  // touches down in the first frame

  int galaxy = 0, ready = 0, thanks = 0, lost_text = 0, marked = 0;
  Section s = Section::landing_loop;
  std::vector<Section> path;
  // The guard caps the walk at 3000 sections. path keeps each section change once.
  for (int guard = 0; guard < 3000 && s != Section::new_game; ++guard) {
    const Section now = s;
    const int before = host.frames_presented();
    s = run_section(s);
    if (path.empty() || path.back() != s) path.push_back(s);
    // Sections that present no frame add nothing to the text counts.
    if (host.frames_presented() == before) continue;
    if (now == Section::landing_loop) {
      galaxy += text_shown(9, 9, "THE GALAXY IS CLEAN NOW !");
      ready += text_shown(8, 11, "READY FOR NEXT LEVEL?");
    } else if (now == Section::end_screen_loop) {
      thanks += text_shown(8, 9, "THANK YOU FOR PLAYING!");
      lost_text += text_shown(10, 12, "G A M E   O V E R");
      marked += text_shown(5, 35, "<");
    }
  }
  const std::string saved = read_file("datavalkore/score.txt");

  EXPECT_EQ(s, Section::new_game);
  EXPECT_EQ(path, (std::vector<Section>{Section::landing_loop, Section::game_over, Section::end_screen_loop,
                                        Section::new_game}));
  EXPECT_EQ(galaxy, 250);
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(thanks, 399);
  EXPECT_EQ(lost_text, 0);
  EXPECT_EQ(marked, 601);  // the new best score, marked on the hall of fame
  EXPECT_EQ(g.galaxy_clean, 1);
  // The touch-down in the first frame pays 10000 - 5 = 9995.
  EXPECT_EQ(g.score, 50000 + 9995);
  EXPECT_EQ(g.hof_score.at(1), 59995);
  // The saved file must begin with the new best score, " 59995 " followed by CRLF.
  EXPECT_EQ(saved.rfind(" 59995 \r\n", 0), 0u) << saved;
  EXPECT_TRUE(sounds_of(g.snd_game_over).empty());
  EXPECT_EQ(sounds_of(g.snd_score_music).size(), 1u);
}

}  // namespace
}  // namespace valkore::testing
