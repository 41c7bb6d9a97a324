// The platform thread's passes on SDL's dummy video and audio drivers,
// judged by the host's own record of them and by the kernel's count of the
// thread's wake-ups: after the hand-over it wakes once per event pass, the
// event passes keep their schedule of two passes' sleeps, and a stop, a box,
// a critical error or a termination signal is attended to at once, not at
// the end of the wait.
//
// A busy machine only holds a thread back: it lengthens a sleep, adds a wait
// for a lock, ends a sleep before it began (its deadline already past), or
// brings the tester too late to tell. A try that it spoils is made again, up
// to kTries times, and the last is judged; a program that is wrong fails
// every try.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_host.h"

namespace valkore::sdl {
namespace {

// Today's passes: 15 ms and then 1 ms of sleep each, so an event pass every
// two passes.
constexpr double kPassMs = 16;

constexpr int kTries = 10;

// The kernel's count of the times thread `tid` of this process went to sleep.
long wake_ups(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

SdlHost& host() { return *dynamic_cast<SdlHost*>(current_host()); }

// In the game thread: waits (the game's own short sleeps) until the record
// holds `passes` event passes; false after 3 s.
bool wait_for_event_passes(uint64_t passes) {
  const double end = host().now_ms() + 3000;
  while (host().pass_record().event_passes < passes) {
    if (host().now_ms() > end) return false;
    host().sleep_ms(2);
  }
  return true;
}

// The time of event pass `n` (counted from 0), once it was recorded.
double event_pass_ms(const SdlHost::PassRecord& r, uint64_t n) {
  return r.event_pass_ms[n % SdlHost::PassRecord::kKept];
}

// The intervals between event passes first to last of the record.
std::vector<double> intervals(const SdlHost::PassRecord& r, uint64_t first, uint64_t last) {
  std::vector<double> out;
  for (uint64_t n = first + 1; n <= last; ++n) out.push_back(event_pass_ms(r, n) - event_pass_ms(r, n - 1));
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

class PlatformThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  // Runs `game` in the game thread of the real program's host, as the
  // program does, and keeps the host's record; returns the exit status.
  int run(const std::function<void()>& game) {
    SdlHost host;
    if (!host.start()) return kExitPlatformFailed;
    platform_start(&host);
    const int status = host.run([&] {
      set_screen_image(create_image(320, 300));
      game();
    });
    run_over_ = true;
    if (watcher_.joinable()) watcher_.join();
    run_over_ = false;
    platform_start(nullptr);
    record_ = host.pass_record();
    return status;
  }
  // From a thread of the test's own, looks at the record of `h` until more
  // than `waits` of its waits have ended, or the run has: first_look_ is the
  // record at that look.
  void watch_waits(SdlHost& h, uint64_t waits) {
    watcher_ = std::thread([this, &h, waits] {
      for (;;) {
        const bool over = run_over_;
        first_look_ = h.pass_record();
        if (first_look_.waits > waits || over) return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  SdlHost::PassRecord record_, first_look_;

 private:
  std::thread watcher_;
  std::atomic<bool> run_over_{false};
};

TEST_F(PlatformThreadTest, AfterTheHandOverItWakesOncePerEventPass) {
  const pid_t platform_thread = static_cast<pid_t>(syscall(SYS_gettid));  // the one that runs the host
  long before_handover = 0, after_handover = 0;
  uint64_t passes_before = 0, passes_after = 0;
  // Before: each pass's two sleeps, and the presentation pass's wait for the
  // screen. After: one wait per event pass (a wake-up more for a lock taken
  // at the same moment as the game thread's).
  const auto holds = [&] {
    return before_handover >= static_cast<long>(4 * passes_before) &&
           after_handover <= static_cast<long>(passes_after) + 2 &&
           after_handover >= static_cast<long>(passes_after) - 1;
  };
  for (int attempt = 0; attempt < kTries; ++attempt) {
    EXPECT_EQ(run([&] {
                // Before the hand-over: today's passes, for comparison.
                ASSERT_TRUE(wait_for_event_passes(2));
                uint64_t first = host().pass_record().event_passes;
                long woke = wake_ups(platform_thread);
                ASSERT_TRUE(wait_for_event_passes(first + 15));
                passes_before = host().pass_record().event_passes - first;
                before_handover = wake_ups(platform_thread) - woke;

                display_frame();
                ASSERT_TRUE(wait_for_event_passes(host().pass_record().event_passes + 2));
                first = host().pass_record().event_passes;
                woke = wake_ups(platform_thread);
                ASSERT_TRUE(wait_for_event_passes(first + 30));  // about a second
                passes_after = host().pass_record().event_passes - first;
                after_handover = wake_ups(platform_thread) - woke;
              }),
              0);
    if (holds()) break;
  }
  EXPECT_GE(before_handover, static_cast<long>(4 * passes_before));
  EXPECT_LE(after_handover, static_cast<long>(passes_after) + 2);
  EXPECT_GE(after_handover, static_cast<long>(passes_after) - 1);
}

// Event passes come every two passes' sleeps (32 ms and what the sleeps
// overrun), before the hand-over as after it: input is taken at the same
// moments, never earlier.
TEST_F(PlatformThreadTest, EventPassesKeepTheirScheduleAcrossTheHandOver) {
  uint64_t handover = 0, last = 0;
  std::vector<double> before, after;
  const auto holds = [&] {
    return std::all_of(before.begin(), before.end(), [](double ms) { return ms >= 2 * kPassMs; }) &&
           std::all_of(after.begin(), after.end(), [](double ms) { return ms >= 2 * kPassMs; }) &&
           median(after) < median(before) + 0.5 && median(after) < 2 * kPassMs + 2;
  };
  for (int attempt = 0; attempt < kTries; ++attempt) {
    EXPECT_EQ(run([&] {
                ASSERT_TRUE(wait_for_event_passes(20));
                display_frame();
                handover = host().pass_record().event_passes;
                ASSERT_TRUE(wait_for_event_passes(handover + 40));
                last = host().pass_record().event_passes - 1;
              }),
              0);
    ASSERT_GT(last, handover + 30);
    before = intervals(record_, last >= 63 ? last - 63 : 0, handover - 1);
    after = intervals(record_, handover, last);
    if (holds()) break;
  }
  for (double ms : before) EXPECT_GE(ms, 2 * kPassMs);
  for (double ms : after) EXPECT_GE(ms, 2 * kPassMs);
  EXPECT_LT(median(after), median(before) + 0.5);
  EXPECT_LT(median(after), 2 * kPassMs + 2);
}

// Right after an event pass, when the next one is 32 ms away, the game
// asks for what the platform thread must do at once: the wait it is in is
// cut short for it, by the host's own record of its waits (how many ended,
// and how many a wake-up ended), not by when its thread ran again, which a
// busy machine delays. A try is made again when the tester came too late to
// tell: its request 16 ms after the pass or more, or its first look at the
// record after several waits had ended, not all of them cut short.
TEST_F(PlatformThreadTest, StopSignalAndBoxWakeItAtOnce) {
  struct Case {
    const char* name;
    std::function<void()> request;
  };
  std::vector<Case> cases = {
      {"stop by the game", [] { end_program(); }},
      {"error box",
       [] {
         const uint64_t woken = host().pass_record().woken;
         // Answered as soon as the platform thread was woken for it.
         std::thread answer([woken] {
           const double end = host().now_ms() + 3000;
           while (host().pass_record().woken == woken && host().now_ms() < end) {
             std::this_thread::sleep_for(std::chrono::milliseconds(1));
           }
           SDL_Event e{};
           e.type = e.key.type = SDL_KEYDOWN;
           e.key.keysym.sym = SDLK_y;
           e.key.keysym.unicode = 'y';
           SDL_PushEvent(&e);
         });
         const bool yes = host().error_box(53, 1, "File not found");
         answer.join();
         EXPECT_TRUE(yes);
       }},
  };
  for (const auto& [name, number] : {std::pair{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}}) {
    cases.push_back({name, [number] {
                       kill(getpid(), number);
                       wait_seconds(3);
                     }});
  }
  enum class Try { cut_short, ran_to_its_end, too_late };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Try seen = Try::too_late;
    for (int attempt = 0; attempt < kTries && seen == Try::too_late; ++attempt) {
      double pass_ms = 0, request_ms = 0;
      SdlHost::PassRecord at_request;
      EXPECT_EQ(run([&] {
                  display_frame();
                  ASSERT_TRUE(wait_for_event_passes(host().pass_record().event_passes + 2));
                  at_request = host().pass_record();
                  pass_ms = event_pass_ms(at_request, at_request.event_passes - 1);
                  watch_waits(host(), at_request.waits);
                  request_ms = host().now_ms();
                  c.request();
                }),
                0);
      // The waits ended since the request, at the watcher's first look.
      const uint64_t ended = first_look_.waits - at_request.waits;
      const uint64_t woken = first_look_.woken - at_request.woken;
      if (request_ms >= pass_ms + kPassMs) {
        seen = Try::too_late;
      } else if (ended == woken) {
        seen = Try::cut_short;  // each of them (none: the game ended before the thread waited)
      } else if (woken == 0) {
        seen = Try::ran_to_its_end;
      } else {
        seen = Try::too_late;  // which ended first, the look came too late to tell
      }
    }
    ASSERT_NE(seen, Try::too_late) << "no try could tell: the tester came too late, or a wait ran to its end "
                                      "before a later one was cut short";
    EXPECT_EQ(seen, Try::cut_short) << "the wait ran to its end";
  }
}

// The critical box, answered at an event pass, ends the program before
// today's next pass would have come. A try that ended later is made again:
// the answer may have come just after that pass's look at the keys, or the
// game thread may have been held past the next pass.
TEST_F(PlatformThreadTest, CriticalErrorEndsTheProgramAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int status = -1;
  const auto at_once = [&] { return WIFEXITED(status) && WEXITSTATUS(status) == 0; };
  const auto noted = [&](int exit_status) {
    status = exit_status;
    return true;  // judged below, after the last try
  };
  for (int attempt = 0; attempt < kTries && !at_once(); ++attempt) {
    EXPECT_EXIT(run([] {
                  display_frame();
                  const uint64_t woken = host().pass_record().woken;
                  std::thread([woken] {
                    // Once the platform thread was woken to draw the box.
                    const double drawn_by = host().now_ms() + 3000;
                    while (host().pass_record().woken == woken) {
                      if (host().now_ms() > drawn_by) std::_Exit(1);
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    const uint64_t answer = host().pass_record().event_passes;
                    SDL_Event e{};
                    e.type = e.key.type = SDL_KEYDOWN;
                    e.key.keysym.sym = SDLK_RETURN;
                    e.key.keysym.unicode = 13;
                    SDL_PushEvent(&e);
                    const double end = host().now_ms() + 3000;
                    for (;;) {
                      const SdlHost::PassRecord r = host().pass_record();
                      if (r.event_passes > answer && host().now_ms() > event_pass_ms(r, answer) + kPassMs)
                        break;
                      if (host().now_ms() > end) break;
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    std::_Exit(1);  // still running
                  }).detach();
                  host().critical_error(5);
                }),
                noted, "");
  }
  EXPECT_TRUE(at_once()) << "still running after the next pass was due (status " << status << ")";
}

}  // namespace
}  // namespace valkore::sdl
