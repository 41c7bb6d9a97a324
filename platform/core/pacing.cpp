// Frame pacing and presentation.
#include "platform/core/core_internal.h"

namespace valkore {
namespace core {

// The schedule is a row of periods of 1000/fps ms. A call that comes before
// the end of the current period sleeps the rest of it plus 1 ms; one that
// comes at most 16 ms after it keeps the schedule and does not sleep; a later
// one (or the first, or a change of rate) starts the schedule again from now.
double pacing_step(PacingState& p, double frames_per_second, double now_ms) {
  constexpr double kMaxLateMs = 16;
  if (!(frames_per_second > 0)) return 0;
  const double period = 1000.0 / frames_per_second;
  if (!p.running || p.period_ms != period || now_ms > p.deadline_ms + kMaxLateMs) {
    p.running = true;
    p.period_ms = period;
    p.deadline_ms = now_ms + period;
    return 0;
  }
  const double rest = p.deadline_ms - now_ms;
  p.deadline_ms += period;
  return rest > 0 ? rest + 1 : 0;
}

}  // namespace core

void limit_frame_rate(Num frames_per_second, const Loc loc) {
  statement(loc);
  Host* host = current_host();
  const double sleep = core::pacing_step(core::state().pacing, frames_per_second, host->now_ms());
  if (sleep > 0) host->sleep_ms(sleep);
}

void display_frame(const Loc loc) {
  statement(loc);
  current_host()->present(screen_image(), vga_palette());
}

void wait_seconds(Num seconds, const Loc loc) {
  statement(loc);
  const int64_t s = to_int(seconds);
  if (s > 0) current_host()->sleep_ms(1000.0 * static_cast<double>(s));
}

void request_full_screen(const Loc loc) {
  statement(loc);
  current_host()->request_full_screen(screen_image(), vga_palette());
}

}  // namespace valkore
