// Runtime errors, the statement boundary, the slot table's error 9, frame
// pacing and the operations the core hands on to the host.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <new>

#include "platform/core/errors.h"
#include "platform/core/inspect.h"
#include "platform/slot_table.h"
#include "tests/platform/fake_host.h"

namespace valkore {
namespace {

using testing::FakeHost;

TEST(Errors, EveryNumberHasItsDescription) {
  const struct {
    int number;
    const char* text;
  } cases[] = {{kErrSubscript, "Subscript out of range"}, {kErrBadFile, "Bad file name or number"},
               {kErrFileNotFound, "File not found"},      {kErrPastEnd, "Input past end of file"},
               {kErrPermission, "Permission denied"},     {kErrPathNotFound, "Path not found"},
               {kErrInvalidHandle, "Invalid handle"}};
  for (const auto& c : cases) EXPECT_STREQ(error_description(c.number), c.text);
}

TEST(Errors, BoxShowsAtOnceWithTheLineYesGoesOnNoStops) {
  FakeHost host;
  testing::start_with_screen(host);
  const int line = __LINE__ + 1;
  raise_error(kErrFileNotFound, std::source_location::current());
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].number, 53);
  EXPECT_EQ(host.boxes[0].line, line);
  EXPECT_EQ(host.boxes[0].description, "File not found");
  host.answer_yes = false;
  EXPECT_THROW(draw_image(-1, 0, 0), GameStop);
  EXPECT_EQ(host.boxes.size(), 2u);
}

TEST(Statement, EveryOperationLooksAtTheHostFirst) {
  FakeHost host;
  testing::start_with_screen(host);
  const int before = host.polls;
  clear_screen();
  set_pixel(1, 1, 1);
  print_text("x");
  random_number();
  key_held(kKeySpace);
  limit_frame_rate(120);
  display_frame();
  statement();
  EXPECT_EQ(host.polls - before, 8);
  EXPECT_THROW(end_program(), GameStop);
}

TEST(SlotTable, BadSubscriptRaisesNineSkipsTheStoreReadsSlotZero) {
  FakeHost host;
  platform_start(&host);
  SlotTable<3> t;
  t.at(0) = 7;
  t(1) = 1;
  t(2.5) = 2;  // rounds to 2
  t(3) = 3;
  const int line = __LINE__ + 1;
  t(4) = 99;                // skipped
  const double r = t(-1);   // reads slot 0
  const double h = t(3.5);  // rounds to 4: outside
  EXPECT_EQ(r, 7);
  EXPECT_EQ(h, 7);
  EXPECT_EQ(t.at(0), 7);
  EXPECT_EQ(t.at(1), 1);
  EXPECT_EQ(t.at(2), 2);
  EXPECT_EQ(t.at(3), 3);
  ASSERT_EQ(host.boxes.size(), 3u);
  for (const auto& b : host.boxes) {
    EXPECT_EQ(b.number, 9);
    EXPECT_EQ(b.description, "Subscript out of range");
  }
  EXPECT_EQ(host.boxes[0].line, line);
  EXPECT_EQ(host.boxes[1].line, line + 1);
  const SlotTable<3>& ct = t;
  EXPECT_EQ(static_cast<double>(ct(5)), 7);
  EXPECT_EQ(host.boxes.size(), 4u);
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's allocator ends the process itself
// In a process of its own: the critical number raised by an image that
// does not fit in the little address space left.
int critical_number_of_a_huge_image() {
  FakeHost host;
  testing::start_with_screen(host);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = 64u << 20;
  setrlimit(RLIMIT_AS, &limit);
  try {
    create_image(16384, 16384);
  } catch (const GameStop&) {
    return host.critical;
  }
  return 99;
}
#endif

// Memory that runs out in an allocation of the platform is the critical
// error, numbered by what was being allocated; the program then ends.
TEST(CriticalError, ExhaustedMemoryShowsTheNumberOfTheAllocation) {
  struct NoMemoryForSounds : FakeHost {
    int load_sound(const std::string&) override { throw std::bad_alloc(); }
  } host;
  testing::start_with_screen(host);
  EXPECT_THROW(load_sound("big.wav"), GameStop);
  EXPECT_EQ(host.critical, kMemSound);
  EXPECT_TRUE(host.boxes.empty());
#if !defined(__SANITIZE_ADDRESS__)
  // A real allocation that fails: an image larger than the address space
  // left to the process.
  EXPECT_EXIT(std::_Exit(critical_number_of_a_huge_image()), ::testing::ExitedWithCode(kMemImage), "");
#endif
}

class Pacing : public ::testing::Test {
 protected:
  void SetUp() override { testing::start_with_screen(host_); }
  // Runs one frame of `work_ms` and the limit; returns the sleep it asked for.
  double frame(double work_ms) {
    host_.clock_ms += work_ms;
    const size_t n = host_.sleeps.size();
    limit_frame_rate(120);
    return host_.sleeps.size() > n ? host_.sleeps.back() : 0;
  }
  FakeHost host_;
  static constexpr double kPeriod = 1000.0 / 120;
};

TEST_F(Pacing, OnTimeFramesSleepTheRestOfThePeriodPlusOne) {
  host_.clock_ms = 100;
  EXPECT_EQ(frame(0), 0);  // the first call starts the schedule at 100
  EXPECT_NEAR(frame(2), kPeriod - 2 + 1, 1e-9);
  // The schedule does not drift with the extra millisecond: each sleep ends
  // 1 ms after its period's end.
  for (int k = 2; k <= 50; ++k) {
    frame(3);
    EXPECT_NEAR(host_.clock_ms, 100 + k * kPeriod + 1, 1e-6) << k;
  }
}

TEST_F(Pacing, SlightlyLateFramesKeepTheSchedule) {
  // Calls at given times on a schedule started at 0 (periods end at P, 2P, ...).
  auto call_at = [&](double t) {
    host_.clock_ms = t;
    return frame(0);
  };
  const double P = kPeriod;
  EXPECT_EQ(call_at(0), 0);
  EXPECT_EQ(call_at(P + 10), 0);                 // 10 ms late: no sleep
  EXPECT_EQ(call_at(2 * P + 5), 0);              // 5 ms late: no sleep
  EXPECT_NEAR(call_at(3 * P - 2), 2 + 1, 1e-9);  // early again: the old schedule holds
  EXPECT_EQ(call_at(4 * P + 15.99), 0);          // just under 16 ms late: kept
  EXPECT_NEAR(call_at(5 * P - 1), 1 + 1, 1e-9);
  EXPECT_NEAR(host_.clock_ms, 5 * P + 1, 1e-9);
}

TEST_F(Pacing, MoreThanSixteenLateRestartsFromNow) {
  frame(0);
  EXPECT_EQ(frame(kPeriod + 16.5), 0);  // 16.5 ms late: the schedule restarts here
  const double restart = host_.clock_ms;
  EXPECT_NEAR(frame(2), kPeriod - 2 + 1, 1e-9);
  EXPECT_NEAR(host_.clock_ms, restart + kPeriod + 1, 1e-9);
  // A one-second wait (wait_seconds) restarts it too.
  wait_seconds(1);
  EXPECT_EQ(host_.sleeps.back(), 1000);
  EXPECT_EQ(frame(0), 0);
  EXPECT_NEAR(frame(0), kPeriod + 1, 1e-9);
}

TEST(Forwarding, PresentKeysAndSounds) {
  FakeHost host;
  testing::start_with_screen(host);
  display_frame();
  EXPECT_EQ(host.presents, 1);
  host.held = {kKeyLeft};
  EXPECT_TRUE(key_held(19200));
  EXPECT_FALSE(key_held(kKeyRight));
  host.typed = {"s", std::string("\0K", 2)};
  EXPECT_EQ(read_key(), "s");
  EXPECT_EQ(read_key(), std::string("\0K", 2));
  EXPECT_EQ(read_key(), "");
  EXPECT_EQ(load_sound("missing.wav"), 0);
  const Num snd = load_sound("beep.wav");
  EXPECT_EQ(snd, 2);
  play_sound(snd);
  loop_sound(snd);
  stop_sound(snd);
  play_sound(0);  // handle 0 does nothing
  loop_sound(0);
  stop_sound(0);
  request_full_screen();
  EXPECT_EQ(host.sound_calls, (std::vector<std::string>{"play 2", "loop 2", "stop 2", "full_screen"}));
  EXPECT_TRUE(host.boxes.empty());
}

TEST(PlatformStart, ResetsTheCore) {
  FakeHost host;
  testing::start_with_screen(host);
  random_number();
  set_text_cursor(5, 5);
  limit_frame_rate(120);
  platform_start(&host);
  EXPECT_EQ(screen_image().width, 0);  // no screen until set_screen_image
  EXPECT_EQ(picture(-2), nullptr);
  EXPECT_EQ(core::text_state().row, 1);
  EXPECT_EQ(core::text_state().foreground, 15);
  EXPECT_FALSE(core::pacing_state().running);
  EXPECT_EQ(static_cast<double>(random_number()), 11837123 / 16777216.0);
}

}  // namespace
}  // namespace valkore
