// Start-up: the order of the start-up sections, the loading of pictures and
// sounds (also with files missing), and the new-game reset.
#include <cmath>
#include <cstdint>

#include "game/state/state.h"
#include "platform/core/errors.h"
#include "platform/platform.h"
#include "tests/flow/flow_support.h"

namespace valkore::testing {
namespace {

namespace fs = std::filesystem;

// from lets a test look only at the boxes raised after a known point.
std::vector<int> box_numbers(const HeadlessHost& host, size_t from = 0) {
  std::vector<int> out;
  for (size_t k = from; k < host.boxes().size(); ++k) out.push_back(host.boxes()[k].number);
  return out;
}

TEST_F(FlowTest, StartUpRunsTheSectionsInOrder) {
  // The missing file makes hof_load raise boxes, which shows in the recorded counts when that
  // section ran.
  fs::remove(folder_.data() / "score.txt");  // its errors mark the hall of fame's turn
  struct Step {
    Section next;
    size_t boxes, sounds_loaded;
    double now;
  };
  std::vector<Step> steps;
  Section s = Section::screen_setup;
  while (s != Section::attract_loop) {
    s = run_section(s);
    // Each step records the state after the section that has just run, so steps[k].next is the
    // section that follows.
    steps.push_back({s, host_.boxes().size(), host_.loaded_sounds().size(), host_.now_ms()});
    // Guards against a start-up chain that never reaches attract_loop.
    ASSERT_LT(steps.size(), 10u);
  }
  ASSERT_EQ(steps.size(), 6u);
  const Section order[] = {Section::load_pictures, Section::hof_load, Section::load_sounds,
                           Section::boot_screen,   Section::new_game, Section::attract_loop};
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(steps[k].next, order[k]) << k;
  EXPECT_TRUE(host_.full_screen_requested());
  // Pictures load without a box; then the hall of fame's eleven; then the sounds.
  EXPECT_EQ(steps[1].boxes, 0u);
  // The 11 boxes are one file-not-found box plus ten per-entry boxes from hof_load.
  EXPECT_EQ(steps[2].boxes, 11u);
  EXPECT_EQ(steps[2].sounds_loaded, 0u);
  EXPECT_EQ(steps[3].sounds_loaded, 23u);
  // The clock has not moved through the loading sections; only the check screen advances it, by
  // 5000 ms.
  EXPECT_EQ(steps[3].now, 0);
  // The check screen's five seconds, without a frame of the game's own.
  EXPECT_EQ(steps[4].now, 5000);
  // Not even new_game presents a frame.
  EXPECT_EQ(host_.frames_presented(), 0);
  // new_game starts the music.
  ASSERT_EQ(host_.sound_events().size(), 1u);
  EXPECT_EQ(host_.sound_events()[0].op, HeadlessHost::SoundOp::loop);
  EXPECT_EQ(host_.sound_events()[0].handle, g.snd_music);
}

TEST_F(FlowTest, PicturesAndSoundsLandInTheirFields) {
  // Each file gets its own width, so a picture shows which file it came from.
  for (size_t k = 0; k < kPictureFiles.size(); ++k)
    write_solid_png((folder_.data() / kPictureFiles[k]).string(), static_cast<int>(k) + 1, 2, 4);
  start_up();
  const Num* fields[] = {&g.img_title,
                         &g.img_player.at(1),
                         &g.img_player.at(2),
                         &g.img_alien_a,
                         &g.img_alien_b,
                         &g.img_alien_right.at(1),
                         &g.img_alien_left.at(1),
                         &g.img_alien_right.at(2),
                         &g.img_alien_left.at(2),
                         &g.img_saucer,
                         &g.img_alien_core.at(1),
                         &g.img_alien_core.at(2),
                         &g.img_shot.at(1),
                         &g.img_shot.at(2),
                         &g.img_enemy_shot,
                         &g.img_big_alien_shot,
                         &g.img_explosion.at(1),
                         &g.img_explosion.at(2),
                         &g.img_explosion.at(3),
                         &g.img_explosion.at(4),
                         &g.img_explosion.at(5),
                         &g.img_item,
                         &g.img_big_alien.at(1),
                         &g.img_big_alien.at(2),
                         &g.img_final_boss.at(1),
                         &g.img_final_boss.at(2),
                         &g.img_barrier.at(1),
                         &g.img_barrier.at(2),
                         &g.img_mothership.at(1),
                         &g.img_mothership.at(2),
                         &g.img_reactor_left,
                         &g.img_reactor_center,
                         &g.img_reactor_right,
                         &g.img_bullet.at(1),
                         &g.img_bullet.at(2),
                         &g.img_green_bullet,
                         &g.img_alien_blue.at(1),
                         &g.img_alien_green.at(1),
                         &g.img_alien_red.at(1),
                         &g.img_alien_yellow.at(1),
                         &g.img_alien_blue.at(2),
                         &g.img_alien_green.at(2),
                         &g.img_alien_red.at(2),
                         &g.img_alien_yellow.at(2),
                         &g.img_moon,
                         &g.img_pad,
                         &g.img_studio_logo,
                         &g.img_doctor,
                         &g.img_doctor_win};
  // The list follows the order of kPictureFiles, which the width check below relies on to link
  // each field to its file.
  ASSERT_EQ(std::size(fields), kPictureFiles.size());
  for (size_t k = 0; k < std::size(fields); ++k) {
    // Each field holds a picture handle as a Num, which is converted to int to look the image up.
    const Image* pic = picture(static_cast<int>(to_int(*fields[k])));
    ASSERT_NE(pic, nullptr) << kPictureFiles[k];
    EXPECT_EQ(pic->width, static_cast<int>(k) + 1) << kPictureFiles[k];
    // Black is keyed out everywhere but in the reactor overlays, whose
    // files have no transparent pixel.
    const bool overlay = k >= 30 && k <= 32;
    EXPECT_EQ(pic->transparent, overlay ? -1 : 0) << kPictureFiles[k];
  }
  EXPECT_TRUE(host_.boxes().empty());

  const Num* sounds[] = {&g.snd_shot2,           &g.snd_missed,      &g.snd_player_explosion,
                         &g.snd_player_fire,     &g.snd_score_music, &g.snd_music,
                         &g.snd_game_over,       &g.snd_ship2,       &g.snd_boss_explosion,
                         &g.snd_takeoff,         &g.snd_bullets,     &g.snd_bullets2,
                         &g.snd_final_boss,      &g.snd_bonus,       &g.snd_beep,
                         &g.snd_landed,          &g.snd_anxiety,     &g.snd_anxiety2,
                         &g.snd_alien_explosion, &g.snd_alien,       &g.snd_alien2,
                         &g.snd_alien_fire,      &g.snd_background};
  // Like the pictures, the list follows the order of kSoundFiles.
  ASSERT_EQ(std::size(sounds), kSoundFiles.size());
  ASSERT_EQ(host_.loaded_sounds().size(), kSoundFiles.size());
  for (size_t k = 0; k < kSoundFiles.size(); ++k) {
    EXPECT_EQ(host_.loaded_sounds()[k].path, "datavalkore/" + kSoundFiles[k]);
    EXPECT_EQ(*sounds[k], host_.loaded_sounds()[k].handle) << kSoundFiles[k];
    // Handles are handed out in load order starting from 2, so the sound at index k gets handle k
    // + 2.
    EXPECT_EQ(*sounds[k], static_cast<double>(k) + 2) << kSoundFiles[k];
  }
}

TEST_F(FlowTest, MissingPictureGivesMinusOneAndOneBox) {
  fs::remove(folder_.data() / "tir.gif");
  // Two files are missing, but only one box appears, and it belongs to tir.gif.
  fs::remove(folder_.data() / "reacteurc.png");  // not keyed: no box at loading
  start_up();
  EXPECT_EQ(g.img_shot(1), -1);
  EXPECT_EQ(g.img_reactor_center, -1);
  EXPECT_EQ(box_numbers(host_), std::vector<int>{kErrInvalidHandle});
}

TEST_F(FlowTest, MissingDataFolderStillStarts) {
  fs::remove_all(folder_.data());
  Section s = run_section(Section::screen_setup);
  s = run_section(s);
  // 46 boxes: the 49 picture files minus the three reactor overlays, which raise no box when they
  // fail to load.
  EXPECT_EQ(box_numbers(host_), std::vector<int>(46, kErrInvalidHandle));
  EXPECT_EQ(g.img_title, -1);
  s = run_section(s);  // hof_load
  std::vector<int> hof_boxes(10, kErrBadFile);
  hof_boxes.insert(hof_boxes.begin(), kErrFileNotFound);
  EXPECT_EQ(box_numbers(host_, 46), hof_boxes);
  while (s != Section::attract_loop) s = run_section(s);
  // 46 picture boxes plus 11 hall-of-fame boxes; failed sounds get handle 0 and add no box.
  EXPECT_EQ(host_.boxes().size(), 57u);  // the sounds fail silently
  EXPECT_EQ(g.snd_music, 0);
  EXPECT_EQ(g.snd_beep, 0);
  EXPECT_TRUE(host_.sound_events().empty());
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(g.hof_score(k), 0);
  // The game runs on: each title frame raises the box of its missing title.
  for (int frame = 1; frame <= 3; ++frame) EXPECT_EQ(run_section(s), Section::attract_loop);
  EXPECT_EQ(host_.frames_presented(), 3);
  // Only the boxes raised after start-up's 57 are checked.
  EXPECT_EQ(box_numbers(host_, 57), std::vector<int>(3, kErrInvalidHandle));
}

// The random recurrence, worked out here on its own.
struct Recurrence {
  // The starting seed must match the game's own, so that the values below line up with the stars
  // new_game draws.
  uint64_t seed = 327680;
  double next() {
    // The seed stays below 16777216, so next() returns a value in [0, 1). seed * 16598013 stays
    // below 2^48, which fits in uint64_t.
    seed = (seed * 16598013 + 12820163) % 16777216;
    return static_cast<double>(seed) / 16777216;
  }
};

void expect_stars(Recurrence& r) {
  const float speeds[] = {1.659999967f, 1.159999967f, 0.9933333397f};
  // Each star takes four values in a fixed order: x, y, colour, speed. That yields x from 1 to
  // 319, y from 1 to 299, colour from 1 to 15 and a speed index from 0 to 2.
  for (int i = 1; i <= 100; ++i) {
    const double x = r.next(), y = r.next(), c = r.next(), s = r.next();
    EXPECT_EQ(g.star_x.at(i), std::floor(x * 319) + 1) << i;
    EXPECT_EQ(g.star_y.at(i), std::floor(y * 299) + 1) << i;
    EXPECT_EQ(g.star_color.at(i), std::floor(c * 15) + 1) << i;
    // The stored speed is compared as a float with the float constants, so any change in rounding
    // would show up here.
    EXPECT_EQ(g.star_speed.at(i).v, speeds[static_cast<int>(std::floor(s * 3))]) << i;
  }
}

// Start-up's new_game uses the first 400 values; the second new_game continues from there without
// reseeding, so r is reused and not recreated.
TEST_F(FlowTest, NewGameDrawsTheStarsInOrder) {
  start_up();
  Recurrence r;
  expect_stars(r);
  // A second game continues the sequence and so gets new speeds.
  run_section(Section::new_game);
  expect_stars(r);
  int kinds[3] = {0, 0, 0};
  // The thresholds 1.5 and 1.1 separate the three speeds, so each bucket counts one speed.
  for (int i = 1; i <= 100; ++i) kinds[g.star_speed.at(i) > 1.5 ? 0 : g.star_speed.at(i) > 1.1 ? 1 : 2]++;
  EXPECT_GT(kinds[0], 0);
  EXPECT_GT(kinds[1], 0);
  EXPECT_GT(kinds[2], 0);
}

// Every field starts off its reset value, so a field that new_game skips would show up.
TEST_F(FlowTest, NewGameResetsTheGame) {
  start_up();
  g.music_on = 0;
  g.attract_timer = 1500;
  g.blink_timer = 50;
  g.credits_timer = 700;
  g.lives = 0;
  g.galaxy_clean = 1;
  g.player_explosion = 5.9;
  g.level = 5;
  g.stage = 8;
  g.score = 4321;
  g.hof_score(1) = 4321;
  g.anim_tick = 7;
  g.anim_frame = 1;
  EXPECT_EQ(run_section(Section::new_game), Section::attract_loop);
  EXPECT_EQ(g.music_on, 1);
  EXPECT_EQ(g.attract_timer, 0);
  EXPECT_EQ(g.blink_timer, 0);
  EXPECT_EQ(g.credits_timer, 0);
  EXPECT_EQ(g.lives, 3);
  EXPECT_EQ(g.galaxy_clean, 0);
  EXPECT_EQ(g.player_explosion, 0);
  EXPECT_EQ(g.level, 1);
  EXPECT_EQ(g.stage, 1);
  EXPECT_EQ(g.score, 0);
  // The high score takes 4321, which both score and hof_score(1) held before the reset.
  EXPECT_EQ(g.high_score, 4321);
  // The animation clock runs on from game to game.
  EXPECT_EQ(g.anim_tick, 7);
  EXPECT_EQ(g.anim_frame, 1);
  EXPECT_TRUE(host_.looping(static_cast<int>(g.snd_music)));
}

}  // namespace
}  // namespace valkore::testing
