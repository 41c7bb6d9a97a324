// A whole short game through the real sections: start-up, Space on the
// first attract frame, the take-off, stage 1 firing for a while and then
// standing still until the last ship is lost, the end screens, the score
// file they leave, and the attract pages again.
#include <algorithm>
#include <functional>

#include "game/state/state.h"
#include "platform/platform.h"
#include "tests/flow/flow_support.h"

namespace valkore::testing {
namespace {

using Op = HeadlessHost::SoundOp;

TEST_F(FlowTest, ShortLostGameEndsInTheHallOfFameAndTheAttractPages) {
  Section s = start_up();
  host_.press(kKeySpace);
  // Space fires through the first 1200 frames of stage 1, then the ship waits.
  host_.on_present = [&](int frame) {
    if (frame == 1 + 307 + 1200) host_.release(kKeySpace);
  };
  struct Visit {
    Section section;
    int first_frame;
  };
  std::vector<Visit> visits;
  int passes = 0;
  auto run_to = [&](Section until) {
    while (s != until) {
      if (visits.empty() || visits.back().section != s) visits.push_back({s, host_.frames_presented()});
      s = run_section(s);
      ASSERT_LT(++passes, 200000);
    }
  };
  run_to(Section::game_over);
  EXPECT_EQ(g.lives, 0);
  EXPECT_EQ(g.stage, 1);
  // The last explosion is left past its end until the next new game.
  EXPECT_GT(g.player_explosion, 5.8);
  const double final_score = g.score;
  ASSERT_GT(final_score, 100);  // enough to enter the default table
  const int last_stage_frame = host_.frames_presented();
  run_to(Section::new_game);
  EXPECT_GT(g.player_explosion, 5.8);
  run_to(Section::attract_loop);
  run_section(s);  // the first attract frame of the next game

  // The sections in the order the game went through them.
  std::vector<Section> order;
  for (const Visit& v : visits) order.push_back(v.section);
  const std::vector<Section> expected_order = {
      Section::attract_loop, Section::takeoff_start,   Section::takeoff_loop,
      Section::stage_setup,  Section::stage_dispatch,  Section::stage1_loop,
      Section::game_over,    Section::end_screen_loop, Section::new_game};
  EXPECT_EQ(order, expected_order);
  auto first_frame_of = [&](Section x) {
    for (const Visit& v : visits)
      if (v.section == x) return v.first_frame;
    return -1;
  };
  EXPECT_EQ(first_frame_of(Section::takeoff_loop), 1);
  EXPECT_EQ(first_frame_of(Section::stage1_loop), 1 + 307);
  EXPECT_EQ(first_frame_of(Section::end_screen_loop), last_stage_frame);
  EXPECT_EQ(first_frame_of(Section::new_game), last_stage_frame + 1000);
  EXPECT_EQ(host_.frames_presented(), last_stage_frame + 1000 + 1);

  // The flow's own sounds, in order.
  const int flow_sounds[] = {static_cast<int>(g.snd_music), static_cast<int>(g.snd_beep),
                             static_cast<int>(g.snd_takeoff), static_cast<int>(g.snd_game_over),
                             static_cast<int>(g.snd_score_music)};
  std::vector<std::pair<Op, int>> heard;
  for (const auto& e : host_.sound_events())
    if (std::count(std::begin(flow_sounds), std::end(flow_sounds), e.handle))
      heard.push_back({e.op, e.handle});
  const int music = flow_sounds[0];
  const std::vector<std::pair<Op, int>> expected_sounds = {
      {Op::loop, music},          {Op::stop, music},          {Op::play, flow_sounds[1]},
      {Op::play, flow_sounds[2]}, {Op::stop, music},          {Op::play, flow_sounds[3]},
      {Op::stop, music},          {Op::play, flow_sounds[4]}, {Op::loop, music}};
  EXPECT_EQ(heard, expected_sounds);
  EXPECT_TRUE(host_.boxes().empty());

  // The file holds the default table with the final score in its place.
  std::vector<double> table = {1000, 900, 800, 700, 600, 500, 400, 300, 200, 100, final_score};
  std::stable_sort(table.begin(), table.end(), std::greater<>());
  std::string expected_file;
  for (size_t k = 0; k < 10; ++k) expected_file += number_to_text(table[k]) + " \r\n";
  EXPECT_EQ(read_file(folder_.data() / "score.txt"), expected_file);
  // The next game starts afresh, with the hall of fame as the last left it.
  EXPECT_EQ(g.lives, 3);
  EXPECT_EQ(g.score, 0);
  EXPECT_EQ(g.player_explosion, 0);
  EXPECT_EQ(g.high_score, table[0]);
  EXPECT_EQ(g.attract_timer, 1);
}

}  // namespace
}  // namespace valkore::testing
