// The check screen and the attract pages: timing, timers, pages, the credit
// lines and the scroll, and the keys after each frame.
#include "game/flow/attract.h"

#include <algorithm>
#include <cmath>

#include "game/state/state.h"
#include "platform/platform.h"
#include "tests/flow/flow_support.h"

namespace valkore::testing {
namespace {

namespace fs = std::filesystem;

int oks_shown(const Image& img) {
  int n = 0;
  for (int row : {7, 9, 11, 13}) n += text_at(img, row, 20, "OK");
  return n;
}

TEST_F(FlowTest, CheckScreenAnswersOneOkASecond) {
  Section s = Section::screen_setup;
  while (s != Section::boot_screen) s = run_section(s);
  // What the screen holds at every statement boundary of the check screen.
  struct Seen {
    double now;
    int oks;
    bool names;
  };
  std::vector<Seen> seen;
  host_.on_poll = [&] {
    const Image& img = screen_image();
    seen.push_back({host_.now_ms(), oks_shown(img),
                    text_at(img, 5, 15, "V 1.3") && text_at(img, 7, 15, "CPU") &&
                        text_at(img, 9, 15, "GPU") && text_at(img, 11, 15, "ROM") &&
                        text_at(img, 13, 15, "RAM")});
  };
  EXPECT_EQ(run_section(s), Section::new_game);
  host_.on_poll = nullptr;
  ASSERT_FALSE(seen.empty());
  // The five texts appear together, before the first second starts.
  int most_at[6] = {-1, -1, -1, -1, -1, -1};
  for (const Seen& v : seen) {
    if (v.oks > 0) {
      EXPECT_TRUE(v.names);
    }
    ASSERT_EQ(std::fmod(v.now, 1000.0), 0) << v.now;
    const int second = static_cast<int>(v.now / 1000);
    ASSERT_LE(second, 5);
    most_at[second] = std::max(most_at[second], v.oks);
  }
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Seen& v) { return v.now == 0 && v.names; }));
  // Second k shows k "OK"s, the last one staying a whole second more.
  for (int second = 0; second <= 4; ++second) EXPECT_EQ(most_at[second], second) << second;
  EXPECT_EQ(host_.now_ms(), 5000);
  EXPECT_EQ(host_.frames_presented(), 0);
  const Image& img = screen_image();
  EXPECT_EQ(oks_shown(img), 4);
  // In pixels: names from x 112, the "OK"s from x 152.
  EXPECT_TRUE(text_at(img, 7, 15, "CPU"));

  s = run_section(Section::new_game);
  run_section(s);
  ASSERT_EQ(host_.frames_presented(), 1);
  EXPECT_GE(host_.last_present_ms(), 5000);
  EXPECT_LT(host_.last_present_ms(), 5000 + 20);
}

enum class Page { title, hall_of_fame, story, none };

Page page_of(const Image& img) {
  // The title page is seen scrolled up one row by its credit line.
  const bool title = text_at(img, 16, kStudioLineColumn, kStudioLine) ||
                     text_at(img, 16, kAuthorLineColumn, kAuthorLine) ||
                     text_at(img, 16, kMusicLineColumn, kMusicLine);
  const bool hof = text_at(img, 2, 15, "HALL OF FAME");
  const bool story = text_at(img, 2, 9, "HIS FAMILY WAS DECIMATED") && text_at(img, 13, 14, "HIS VALKORE !");
  if (title + hof + story != 1) return Page::none;
  return title ? Page::title : hof ? Page::hall_of_fame : Page::story;
}

TEST_F(FlowTest, AttractPagesCycleEvery2700Frames) {
  start_up();
  g.anim_tick = 7;
  g.anim_frame = 1;
  std::vector<Page> pages;
  for (int frame = 1; frame <= 2701; ++frame) {
    ASSERT_EQ(run_section(Section::attract_loop), Section::attract_loop);
    pages.push_back(page_of(host_.last_frame()));
    ASSERT_EQ(g.anim_tick, 7) << frame;  // the attract pages leave the clock alone
    if (frame == 2700) {
      EXPECT_EQ(g.attract_timer, 0);
    }
  }
  EXPECT_EQ(g.attract_timer, 1);
  EXPECT_EQ(host_.frames_presented(), 2701);
  EXPECT_EQ(g.anim_frame, 1);
  // The blink and the credit lines advance on title frames only (1000 so far).
  EXPECT_EQ(g.credits_timer, 1000);
  EXPECT_EQ(g.blink_timer, 999 % 121 + 1);
  auto count = [&](Page p, int from, int to) {
    int n = 0;
    for (int f = from; f <= to; ++f) n += pages[static_cast<size_t>(f - 1)] == p;
    return n;
  };
  EXPECT_EQ(count(Page::title, 1, 999), 999);
  EXPECT_EQ(count(Page::hall_of_fame, 1000, 1999), 1000);
  EXPECT_EQ(count(Page::story, 2000, 2700), 701);
  EXPECT_EQ(pages.back(), Page::title);
  // Each story line stands where it belongs.
  g.attract_timer = 2100;
  run_section(Section::attract_loop);
  const Image& img = host_.last_frame();
  EXPECT_TRUE(text_at(img, 4, 8, "ON THE PLANET MARS IN 2147"));
  EXPECT_TRUE(text_at(img, 6, 15, "BY ZLYKONGS"));
  EXPECT_TRUE(text_at(img, 9, 17, "TODAY,"));
  EXPECT_TRUE(text_at(img, 11, 11, "DR. ZORVA WANTS..."));
}

TEST_F(FlowTest, InsertCoinBlinksAndTheCreditLinesTakeTurns) {
  start_up();
  std::vector<int> shown, studio, author, music;
  for (int frame = 1; frame <= 999; ++frame) {
    run_section(Section::attract_loop);
    const Image& img = host_.last_frame();
    if (text_at(img, 12, 15, "INSERT COIN")) shown.push_back(frame);
    if (text_at(img, 16, kStudioLineColumn, kStudioLine)) studio.push_back(frame);
    if (text_at(img, 16, kAuthorLineColumn, kAuthorLine)) author.push_back(frame);
    if (text_at(img, 16, kMusicLineColumn, kMusicLine)) music.push_back(frame);
  }
  // Shown on frames 1-99, hidden on 100-121, then again from 122.
  std::vector<int> expected;
  for (int frame = 1; frame <= 999; ++frame)
    if ((frame - 1) % 121 < 99) expected.push_back(frame);
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(studio.size(), 399u);
  EXPECT_EQ(author.size(), 400u);
  EXPECT_EQ(music.size(), 200u);
  EXPECT_EQ(studio.back(), 399);
  EXPECT_EQ(author.front(), 400);
  EXPECT_EQ(music.front(), 800);
}

TEST_F(FlowTest, CreditLineScrollsTheTitlePageUpOneRow) {
  // A title 8 wide reaching past the bottom of the screen.
  write_solid_png((folder_.data() / "drzorvavalkore.png").string(), 8, 260, 4);
  start_up();
  run_section(Section::attract_loop);
  const Image& img = host_.last_frame();
  auto title_pixels = [&](int y) {
    int n = 0;
    for (int x = 17; x < 25; ++x) n += img.at(x, y) == 4;
    return n;
  };
  // Drawn from y 45, seen from y 29; the band 256-271 is cleared; 272-299 stay.
  EXPECT_LT(title_pixels(28), 8);
  for (int y = 29; y <= 255; ++y) EXPECT_EQ(title_pixels(y), 8) << y;
  for (int y = 256; y <= 271; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(img.at(x, y), 0) << x << "," << y;
  for (int y = 272; y <= 299; ++y) EXPECT_EQ(title_pixels(y), 8) << y;
  EXPECT_TRUE(text_at(img, 12, 15, "INSERT COIN"));
  EXPECT_FALSE(text_at(img, 13, 15, "INSERT COIN"));
  EXPECT_TRUE(text_at(img, 16, kStudioLineColumn, kStudioLine));
  EXPECT_FALSE(text_at(img, 17, kStudioLineColumn, kStudioLine));
}

TEST_F(FlowTest, CreditLinesFitTheGrid) {
  const std::pair<const char*, int> lines[] = {
      {kStudioLine, kStudioLineColumn}, {kAuthorLine, kAuthorLineColumn}, {kMusicLine, kMusicLineColumn}};
  for (const auto& [text, column] : lines) {
    EXPECT_LE(column - 1 + static_cast<int>(std::string_view(text).size()), 40) << text;
    EXPECT_NE(std::string_view(text).find("QUORVEL STUDIO"), std::string_view::npos) << text;
  }
  EXPECT_NE(std::string_view(kStudioLine).find("2026"), std::string_view::npos);
}

struct KeysCase {
  const char* name;
  bool space, esc;
  bool stops;
  Section next;
};

TEST_F(FlowTest, SpaceIsTestedBeforeEscAfterTheFrameIsShown) {
  const KeysCase cases[] = {
      {"none", false, false, false, Section::attract_loop},
      {"space", true, false, false, Section::takeoff_start},
      {"space and esc", true, true, false, Section::takeoff_start},
      {"esc", false, true, true, Section::attract_loop},
  };
  for (const KeysCase& c : cases) {
    SCOPED_TRACE(c.name);
    start_headless(host_ = HeadlessHost());
    reset_world();
    start_up();
    // Held from the start: the first frame is still drawn and shown.
    if (c.space) host_.press(kKeySpace);
    if (c.esc) host_.press(kKeyEsc);
    const size_t sounds_before = host_.sound_events().size();
    if (c.stops) {
      EXPECT_THROW(run_section(Section::attract_loop), GameStop);
      EXPECT_EQ(host_.frames_presented(), 1);
      continue;
    }
    EXPECT_EQ(run_section(Section::attract_loop), c.next);
    EXPECT_EQ(host_.frames_presented(), 1);
    const std::vector<HeadlessHost::SoundEvent> after(host_.sound_events().begin() + sounds_before,
                                                      host_.sound_events().end());
    if (!c.space) {
      EXPECT_TRUE(after.empty());
      EXPECT_EQ(g.music_on, 1);
      continue;
    }
    EXPECT_EQ(g.music_on, 0);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].op, HeadlessHost::SoundOp::stop);
    EXPECT_EQ(after[0].handle, g.snd_music);
    EXPECT_EQ(after[1].op, HeadlessHost::SoundOp::play);
    EXPECT_EQ(after[1].handle, g.snd_beep);
    EXPECT_FALSE(host_.looping(static_cast<int>(g.snd_music)));
    // One second with the last page on the screen.
    EXPECT_EQ(host_.now_ms() - host_.last_present_ms(), 1000);
  }
}

TEST_F(FlowTest, SpaceAndEscTogetherStartTheGameThenEscEndsItInStageOne) {
  start_up();
  host_.press(kKeySpace);
  host_.press(kKeyEsc);
  Section s = Section::attract_loop;
  std::vector<Section> path;
  bool stopped = false;
  try {
    for (int pass = 0; pass < 1000; ++pass) {
      path.push_back(s);
      s = run_section(s);
    }
  } catch (const GameStop&) {
    stopped = true;
  }
  ASSERT_TRUE(stopped);
  // The attract frame, the take-off, and no frame of stage 1 shown.
  EXPECT_EQ(path.back(), Section::stage1_loop);
  EXPECT_EQ(host_.frames_presented(), 1 + 307);
  EXPECT_EQ(std::count(path.begin(), path.end(), Section::stage1_loop), 1);
}

TEST_F(FlowTest, AttractPagesTakeNoTypedKey) {
  start_up();
  host_.type("s");
  for (int frame = 0; frame < 5; ++frame) run_section(Section::attract_loop);
  EXPECT_EQ(host_.read_key(), "s");
}

// Keys typed before stage 1 wait in the queue (the attract pages and the
// take-off take none) and the stage frames take them one a frame: an "s"
// switches the music on as soon as the keys before it have been taken.
TEST_F(FlowTest, KeysTypedBeforeStageOneAreTakenOneAFrameThere) {
  struct Case {
    const char* name;
    std::string before_space;  // typed on the attract pages
    int space_repeats;         // auto-repeats of the Space that starts the game
    std::string in_takeoff;    // typed during the take-off
    int music_frame;           // the stage frame that switches the music on; 0: none
  };
  const Case cases[] = {
      {"s on the attract pages", "s", 0, "", 1},
      {"s during the take-off, after the Space", "", 0, "s", 2},
      {"s after the Space and three repeats", "", 3, "s", 5},
      {"a full queue drops the s", std::string(14, 'x'), 0, "s", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_headless(host_ = HeadlessHost());
    reset_world();
    start_up();
    host_.type(c.before_space);
    host_.press(kKeySpace);
    host_.type(std::string(static_cast<size_t>(c.space_repeats), ' '));
    ASSERT_EQ(run_section(Section::attract_loop), Section::takeoff_start);
    host_.release(kKeySpace);
    Section s = run_section(Section::takeoff_start);
    for (int pass = 1; s == Section::takeoff_loop; ++pass) {
      if (pass == 50) host_.type(c.in_takeoff);
      s = run_section(s);
    }
    ASSERT_EQ(s, Section::stage_setup);
    s = run_section(run_section(s));
    ASSERT_EQ(s, Section::stage1_loop);
    EXPECT_EQ(g.music_on, 0);
    for (int frame = 1; frame <= 20; ++frame) {
      ASSERT_EQ(run_section(s), Section::stage1_loop);
      const bool on = c.music_frame != 0 && frame >= c.music_frame;
      EXPECT_EQ(g.music_on, on ? 1 : 0) << frame;
      EXPECT_EQ(host_.looping(static_cast<int>(g.snd_music)), on) << frame;
    }
  }
}

}  // namespace
}  // namespace valkore::testing
