// The end of a game: sounds, ranking and saving, the 1000 end-screen frames
// and the return to the new-game reset; and Esc doing nothing there.
#include "game/state/state.h"
#include "platform/core/errors.h"
#include "platform/platform.h"
#include "tests/flow/flow_support.h"

namespace valkore::testing {
namespace {

namespace fs = std::filesystem;
using Op = HeadlessHost::SoundOp;

// Writes drwin.png as a solid 16x16 picture of colour 2 before start_up, so the won end screen
// draws a picture whose pixels can be checked by value.
class EndOfGameTest : public FlowTest {
 protected:
  // The picture must be on disk before start_up, because the load_pictures section reads every
  // picture once during start-up.
  void SetUp() override {
    FlowTest::SetUp();
    write_solid_png((folder_.data() / "drwin.png").string(), 16, 16, 2);
    start_up();
  }
  // Copies the sound events from index from to the end; from must not exceed the current count,
  // since it is added to begin() unchecked.
  std::vector<HeadlessHost::SoundEvent> sounds_since(size_t from) const {
    return {host_.sound_events().begin() + static_cast<long>(from), host_.sound_events().end()};
  }
};

// other covers a frame showing none of the three titles, or more than one.
enum class Shown { game_over, thank_you, hall_of_fame, other };

Shown shown(const Image& img) {
  const bool over = text_at(img, 10, 12, "G A M E   O V E R");
  const bool thanks = text_at(img, 8, 9, "THANK YOU FOR PLAYING!");
  const bool hof = text_at(img, 2, 15, "HALL OF FAME");
  // The bools add as 0 or 1, so a frame showing, say, both GAME OVER and HALL OF FAME sums to 2
  // and counts as other, never as either screen.
  if (over + thanks + hof != 1) return Shown::other;
  return over ? Shown::game_over : thanks ? Shown::thank_you : Shown::hall_of_fame;
}

struct EndCase {
  const char* name;
  double galaxy_clean;
  Shown text;
};

// Both cases run in one test, so each pass through the loop ends by restarting host, world and
// start-up for the next.
TEST_F(EndOfGameTest, EndScreenShowsTheTextThenTheHallOfFame) {
  const EndCase cases[] = {{"lost", 0, Shown::game_over}, {"won", 1, Shown::thank_you}};
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // 1100 - 100k fills places 1 to 10 with 1000, 900 down to 100.
    for (int k = 1; k <= 10; ++k) g.hof_score.at(k) = 1100 - 100 * k;
    g.galaxy_clean = c.galaxy_clean;
    g.score = 550;  // takes place 6 of the default table
    size_t from = host_.sound_events().size();
    // game_over runs once and hands over straight away; the end screen itself is drawn by
    // end_screen_loop.
    ASSERT_EQ(run_section(Section::game_over), Section::end_screen_loop);
    auto at_end = sounds_since(from);
    // A lost game stops the music and then plays the game-over sound, in that order; a won game
    // raises no sound event here.
    if (c.galaxy_clean == 0) {
      ASSERT_EQ(at_end.size(), 2u);
      EXPECT_EQ(at_end[0].op, Op::stop);
      EXPECT_EQ(at_end[0].handle, g.snd_music);
      EXPECT_EQ(at_end[1].op, Op::play);
      EXPECT_EQ(at_end[1].handle, g.snd_game_over);
    } else {
      EXPECT_TRUE(at_end.empty());  // the music goes on if it was on
    }
    EXPECT_EQ(g.hof_rank, 6);
    // The timer starts at 0, so the end screen's phases below count from the first end_screen_loop
    // pass.
    EXPECT_EQ(g.gameover_timer, 0);

    from = host_.sound_events().size();
    const int frames_before = host_.frames_presented();
    // Nonzero values that any advance of the animation clock would change during the 1000 frames.
    g.anim_tick = 12;
    g.anim_frame = 2;
    std::vector<Shown> seen;
    // Each pass presents exactly one frame, and the 1000th pass is the one that hands over to
    // new_game.
    for (int frame = 1; frame <= 1000; ++frame) {
      const Section s = run_section(Section::end_screen_loop);
      ASSERT_EQ(s, frame < 1000 ? Section::end_screen_loop : Section::new_game) << frame;
      ASSERT_EQ(g.anim_tick, 12) << frame;  // the end screen leaves the clock alone
      const Image& img = host_.last_frame();
      seen.push_back(shown(img));
      if (frame < 400 && c.galaxy_clean == 1) {
        ASSERT_EQ(img.at(112, 170), 2) << frame;
        ASSERT_EQ(img.at(127, 185), 2) << frame;
      }
      // The marker stands in row 10, which is hof_rank 6 plus 4.
      if (frame >= 400) {
        ASSERT_TRUE(text_at(img, 10, 35, "<")) << frame;
      }
    }
    EXPECT_EQ(host_.frames_presented() - frames_before, 1000);
    EXPECT_EQ(g.anim_frame, 2);
    // Indexes 0 to 398 hold frames 1 to 399, which show the end text; indexes 399 to 999 hold
    // frames 400 to 1000, which show the hall of fame, so 399 + 601 = 1000.
    EXPECT_EQ(std::count(seen.begin(), seen.begin() + 399, c.text), 399);
    EXPECT_EQ(std::count(seen.begin() + 399, seen.end(), Shown::hall_of_fame), 601);
    // Checks that the end text of the other outcome never appears.
    EXPECT_EQ(std::count(seen.begin(), seen.end(),
                         c.text == Shown::game_over ? Shown::thank_you : Shown::game_over),
              0);
    // At frame 399, before it is shown: the music stops and the score tune plays.
    auto later = sounds_since(from);
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].op, Op::stop);
    EXPECT_EQ(later[0].handle, g.snd_music);
    EXPECT_EQ(later[1].op, Op::play);
    EXPECT_EQ(later[1].handle, g.snd_score_music);
    // The event's frame is the count of frames already presented, so frames_before + 398 means 398
    // end-screen frames had been shown when the tune started.
    EXPECT_EQ(later[1].frame, frames_before + 398);
    // A new host empties the frame and sound records, and start_up reruns the loading and the
    // new-game reset for the next case.
    start_headless(host_ = HeadlessHost());
    reset_world();
    start_up();
  }
}

// The cases run in turn on one table: 100 only equals entry 10 (rank 11, no marker), 101 then
// takes place 10 (row 14), and 1001 takes place 1 (row 5).
TEST_F(EndOfGameTest, EveryGameRewritesTheFile) {
  struct Case {
    double score, rank;
    int marker_row;  // 0: none
  };
  const Case cases[] = {{100, 11, 0}, {101, 10, 14}, {1001, 1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    // The garbage is there to show the file is written whole from memory, without being read back
    // first.
    write_file(folder_.data() / "score.txt", "garbage");
    g.score = c.score;
    run_section(Section::game_over);
    EXPECT_EQ(g.hof_rank, c.rank);
    std::string expected;
    for (int k = 1; k <= 10; ++k) expected += number_to_text(g.hof_score.at(k)) + " \r\n";
    EXPECT_EQ(read_file(folder_.data() / "score.txt"), expected);
    // With the timer at 399, the next end_screen_loop pass draws the hall-of-fame page, as the
    // 400th frame does.
    g.gameover_timer = 399;
    run_section(Section::end_screen_loop);
    for (int row = 5; row <= 14; ++row)
      EXPECT_EQ(text_at(host_.last_frame(), row, 35, "<"), row == c.marker_row) << row;
  }
}

// Esc is held and two keys are queued before start-up; every screen below must pass without
// reacting to either.
TEST_F(EndOfGameTest, EscDoesNothingOnTheCheckScreenTakeoffAndEndScreens) {
  start_headless(host_ = HeadlessHost());
  reset_world();
  host_.press(kKeyEsc);
  host_.type("s");
  Section s = start_up();  // check screen and new game with Esc held
  ASSERT_EQ(s, Section::attract_loop);
  s = run_section(Section::takeoff_start);
  while (s == Section::takeoff_loop) s = run_section(s);
  EXPECT_EQ(s, Section::stage_setup);
  s = run_section(Section::game_over);
  while (s == Section::end_screen_loop) s = run_section(s);
  EXPECT_EQ(s, Section::new_game);
  EXPECT_EQ(run_section(s), Section::attract_loop);
  const int frames = host_.frames_presented();
  // 307 take-off frames plus 1000 end-screen frames; start-up and new_game present none.
  EXPECT_EQ(frames, 307 + 1000);
  // The first frame that tests it ends the program, once that frame is shown.
  EXPECT_THROW(run_section(Section::attract_loop), GameStop);
  EXPECT_EQ(host_.frames_presented(), frames + 1);
  // No screen of these took a typed key.
  std::vector<std::string> queued;
  // read_key returns an empty string once the queue is empty, which ends the drain.
  for (std::string k = host_.read_key(); !k.empty(); k = host_.read_key()) queued.push_back(k);
  EXPECT_EQ(queued, (std::vector<std::string>{std::string(1, '\x1b'), "s"}));
}

// Removing the folder makes the save in game_over fail after loading has already finished.
TEST_F(EndOfGameTest, UnwritableFileStillLeadsToTheEndScreenWithTheNewScore) {
  fs::remove_all(folder_.data());  // pictures and sounds are loaded already
  g.score = 1001;
  EXPECT_EQ(run_section(Section::game_over), Section::end_screen_loop);
  std::vector<int> boxes;
  for (const auto& b : host_.boxes()) boxes.push_back(b.number);
  // One path-not-found box comes first, followed by ten bad-file boxes, as many as the table has
  // entries.
  std::vector<int> expected(10, kErrBadFile);
  expected.insert(expected.begin(), kErrPathNotFound);
  EXPECT_EQ(boxes, expected);
  EXPECT_FALSE(fs::exists(folder_.data()));
  g.gameover_timer = 399;
  EXPECT_EQ(run_section(Section::end_screen_loop), Section::end_screen_loop);
  // A rank of 1 puts the score in row 5; four digits starting at column 29 end in column 32, where
  // every entry ends.
  EXPECT_TRUE(text_at(host_.last_frame(), 5, 29, "1001"));
  EXPECT_TRUE(text_at(host_.last_frame(), 5, 35, "<"));
  // Drawing the page raises no further box.
  EXPECT_EQ(host_.boxes().size(), expected.size());
}

// Space held during the end screen neither shortens it nor skips the attract screen: the next game
// starts only from the first attract frame.
TEST_F(EndOfGameTest, SpaceHeldThroughTheEndScreenStartsTheNextGameAfterOneAttractFrame) {
  g.score = 0;
  Section s = run_section(Section::game_over);
  host_.press(kKeySpace);
  const int frames_before = host_.frames_presented();
  const size_t sounds_before = host_.sound_events().size();
  while (s == Section::end_screen_loop) s = run_section(s);
  EXPECT_EQ(s, Section::new_game);
  EXPECT_EQ(host_.frames_presented() - frames_before, 1000);
  // No beep, no stop of the music of a new game meanwhile: only the frame 399 tune.
  EXPECT_EQ(host_.sound_events().size(), sounds_before + 2);
  s = run_section(s);
  ASSERT_EQ(s, Section::attract_loop);
  EXPECT_EQ(run_section(s), Section::takeoff_start);
  // The 1000 end-screen frames plus the one attract frame.
  EXPECT_EQ(host_.frames_presented() - frames_before, 1001);
  // new_game sets music_on to 1, so the 0 here comes from the attract pass that started the next
  // game.
  EXPECT_EQ(g.music_on, 0);
}

}  // namespace
}  // namespace valkore::testing
