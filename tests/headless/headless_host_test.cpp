// The headless host, driven through the platform operations the game calls:
// held keys and the typed-key queue of 15, sounds recorded with the frame
// count, error boxes answered as set, the pause, the virtual clock and the
// captured frames.
#include "platform/headless/headless_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/errors.h"
#include "platform/platform.h"
#include "tests/support/files.h"
#include "tests/support/sounds.h"

namespace valkore {
namespace {

namespace fs = std::filesystem;

class Headless : public ::testing::Test {
 protected:
  void SetUp() override { start_headless(host_); }
  HeadlessHost host_;
};

TEST_F(Headless, PressHoldsTheKeyAndQueuesItOnce) {
  host_.press('s');
  host_.press(kKeyLeft);
  EXPECT_TRUE(key_held('s'));
  EXPECT_TRUE(key_held(kKeyLeft));
  EXPECT_FALSE(key_held(kKeyRight));
  EXPECT_EQ(read_key(), "s");
  EXPECT_EQ(read_key(), std::string("\0K", 2));  // zero byte, scan code 75
  EXPECT_EQ(read_key(), "");
  host_.release('s');
  EXPECT_FALSE(key_held('s'));
  EXPECT_TRUE(key_held(kKeyLeft));
  EXPECT_EQ(read_key(), "");  // a release queues nothing
}

TEST_F(Headless, TypedKeyForms) {
  struct Case {
    int code;
    std::string typed;
  };
  const std::vector<Case> cases = {
      {kKeyEsc, "\x1b"},
      {kKeySpace, " "},
      {'S', "S"},
      {kKeyLeft, std::string("\0K", 2)},
      {kKeyRight, std::string("\0M", 2)},
  };
  for (const Case& c : cases) {
    host_.press(c.code);
    EXPECT_EQ(read_key(), c.typed) << c.code;
    host_.release(c.code);
  }
  host_.type("ab c");
  for (const char* k : {"a", "b", " ", "c", ""}) EXPECT_EQ(read_key(), k);
}

TEST_F(Headless, TheQueueHolds15AndDropsNewKeys) {
  host_.type("abcdefghijklmnopq");  // 17 keys: the last two are lost
  host_.press('z');                 // held, but the queue is full
  EXPECT_TRUE(key_held('z'));
  std::string taken;
  for (std::string k; !(k = read_key()).empty();) taken += k;
  EXPECT_EQ(taken, "abcdefghijklmno");
  // Once a key is taken, a new one fits again.
  host_.type("1234567890abcdefg");
  EXPECT_EQ(read_key(), "1");
  host_.type("XY");
  EXPECT_EQ(host_.typed_keys().size(), 15u);
  EXPECT_EQ(host_.typed_keys().back(), "X");
}

TEST_F(Headless, SoundsGetHandlesFromTwoAndEventsCarryTheFrameCount) {
  const testing::TempFolder folder;
  const fs::path& dir = folder.path();
  testing::write_wav(dir / "a.wav");
  std::ofstream(dir / "junk.wav") << "not a sound";
  testing::write_wav(dir / "b.wav");

  const Num a = load_sound((dir / "a.wav").string());
  const Num missing = load_sound((dir / "missing.wav").string());
  const Num junk = load_sound((dir / "junk.wav").string());
  const Num b = load_sound((dir / "b.wav").string());
  EXPECT_EQ(a, 2);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(junk, 0);
  EXPECT_EQ(b, 3);
  ASSERT_EQ(host_.loaded_sounds().size(), 2u);
  EXPECT_EQ(host_.loaded_sounds()[1].handle, 3);
  EXPECT_EQ(host_.loaded_sounds()[1].path, (dir / "b.wav").string());

  loop_sound(a);
  EXPECT_TRUE(host_.looping(2));
  display_frame();
  display_frame();
  play_sound(b);
  play_sound(missing);  // handle 0: nothing
  stop_sound(a);
  EXPECT_FALSE(host_.looping(2));
  loop_sound(b);
  play_sound(b);  // a restart ends the loop
  EXPECT_FALSE(host_.looping(3));

  using Op = HeadlessHost::SoundOp;
  const std::vector<std::tuple<int, Op, int>> expected = {
      {0, Op::loop, 2}, {2, Op::play, 3}, {2, Op::stop, 2}, {2, Op::loop, 3}, {2, Op::play, 3}};
  std::vector<std::tuple<int, Op, int>> events;
  for (const auto& e : host_.sound_events()) events.emplace_back(e.frame, e.op, e.handle);
  EXPECT_EQ(events, expected);
}

TEST_F(Headless, BoxesAreRecordedAndAnsweredAsSet) {
  display_frame();
  const int line = __LINE__ + 1;
  draw_image(-1, 0, 0);  // error 258, answered "Yes": the game goes on
  EXPECT_TRUE(host_.error_box(53, 7, "File not found"));
  ASSERT_EQ(host_.boxes().size(), 2u);
  EXPECT_EQ(host_.boxes()[0].frame, 1);
  EXPECT_EQ(host_.boxes()[0].number, kErrInvalidHandle);
  EXPECT_EQ(host_.boxes()[0].line, line);
  EXPECT_EQ(host_.boxes()[0].description, "Invalid handle");

  host_.set_answer(false);
  EXPECT_THROW(draw_image(-1, 0, 0), GameStop);
  EXPECT_EQ(host_.boxes().size(), 3u);
  // "No" ends the program: every later statement stops too.
  EXPECT_THROW(statement(), GameStop);
}

TEST_F(Headless, StopRequests) {
  statement();
  host_.request_stop();
  EXPECT_THROW(read_key(), GameStop);

  HeadlessHost other;
  start_headless(other);
  EXPECT_THROW(end_program(), GameStop);
  EXPECT_THROW(statement(), GameStop);
}

TEST_F(Headless, PauseSwallowsTheKeyThatEndsIt) {
  host_.press_pause();
  EXPECT_TRUE(host_.paused());
  host_.press('x');  // ends the pause only: neither held nor queued
  EXPECT_FALSE(host_.paused());
  EXPECT_FALSE(key_held('x'));
  EXPECT_EQ(read_key(), "");

  // A hook may end the pause at the boundary where the game is held.
  int polls = 0;
  host_.on_poll = [&] {
    if (host_.paused() && ++polls == 1) host_.press('y');
  };
  host_.press_pause();
  statement();
  EXPECT_EQ(polls, 1);
  EXPECT_FALSE(key_held('y'));

  // Nothing ends it: the game is held for good and cannot go on.
  host_.on_poll = nullptr;
  host_.press_pause();
  EXPECT_THROW(statement(), GameStop);
}

TEST_F(Headless, TheClockRunsOnlyBySleeping) {
  EXPECT_EQ(host_.now_ms(), 0);
  wait_seconds(2);
  EXPECT_EQ(host_.now_ms(), 2000);
  host_.sleep_ms(8.5);
  EXPECT_EQ(host_.now_ms(), 2008.5);
}

TEST_F(Headless, PresentCountsFramesAndKeepsTheLast) {
  std::vector<int> seen;
  host_.on_present = [&](int frame) { seen.push_back(frame); };
  set_pixel(3, 4, 12);
  wait_seconds(1);
  display_frame();
  set_pixel(3, 4, 9);  // drawn after the present: not in the kept frame
  display_frame();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(host_.frames_presented(), 2);
  EXPECT_EQ(host_.last_present_ms(), 1000);
  EXPECT_EQ(host_.last_frame().width, kScreenWidth);
  EXPECT_EQ(host_.last_frame().at(3, 4), 9);
  EXPECT_TRUE(host_.converted_frame().empty());

  // With the conversion on, each pixel becomes four of its palette colour.
  host_.set_convert_frames(true);
  display_frame();
  const auto& rgb = host_.converted_frame();
  ASSERT_EQ(rgb.size(), 640u * 600u);
  const Rgb c = vga_palette()[9];
  const uint32_t want = (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
  for (int y : {8, 9}) {
    for (int x : {6, 7}) EXPECT_EQ(rgb[static_cast<size_t>(y) * 640 + x], want);
  }
  EXPECT_EQ(rgb[static_cast<size_t>(8) * 640 + 8], 0u);
  EXPECT_EQ(rgb[static_cast<size_t>(10) * 640 + 6], 0u);

  // Only the changed rows are converted again; the whole frame is right.
  auto whole_frame_right = [&] {
    const Image& img = screen_image();
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 640; ++x) {
        const Rgb p = vga_palette()[img.at(x / 2, y / 2)];
        if (rgb[static_cast<size_t>(y) * 640 + x] != ((uint32_t{p.r} << 16) | (uint32_t{p.g} << 8) | p.b))
          return false;
      }
    return true;
  };
  set_pixel(300, 299, 14);
  display_frame();
  EXPECT_TRUE(whole_frame_right());
  host_.set_convert_frames(false);
  clear_screen(2);
  display_frame();  // not converted
  host_.set_convert_frames(true);
  set_pixel(0, 0, 5);
  display_frame();
  EXPECT_TRUE(whole_frame_right());
}

// A frame in another palette is converted whole, the unchanged rows too.
TEST_F(Headless, AnotherPaletteConvertsTheWholeFrame) {
  host_.set_convert_frames(true);
  clear_screen(3);
  display_frame();
  Palette grey = vga_palette();
  grey[3] = {9, 9, 9};
  host_.present(screen_image(), grey);
  const auto& rgb = host_.converted_frame();
  EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0x090909u), 640 * 600);
}

TEST_F(Headless, StartsWithTheScreenTheGameSetsUp) {
  EXPECT_EQ(screen_image().width, kScreenWidth);
  EXPECT_EQ(screen_image().height, kScreenHeight);
  request_full_screen();
  EXPECT_TRUE(host_.full_screen_requested());
}

}  // namespace
}  // namespace valkore
