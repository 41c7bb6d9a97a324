/*
 * Supplies the robustness tests with a hang watchdog, readers of the headless host's error boxes,
 * a search of the source tree for a statement's line, and a seeded random player. play() installs
 * on_present and on_poll callbacks that flip held keys, Esc, typed characters and pause from one
 * generator. It then runs run_section in a loop until a frame cap, a game count or a GameStop ends
 * it. The callbacks capture play()'s locals by reference, so it clears them before returning.
 */
#include "tests/robustness/robustness_support.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "game/state/state.h"
#include "platform/platform.h"
#include "tools/autoplay/autoplay.h"

namespace valkore::testing {

namespace fs = std::filesystem;

Watchdog::Watchdog(unsigned seconds) {
  ::signal(SIGALRM, [](int) {
    static const char text[] = "\nwatchdog: the test hung\n";
    (void)!::write(2, text, sizeof text - 1);
    ::_exit(3);
  });
  ::alarm(seconds);
}
// Cancels the pending alarm so that a finished test is not killed later.
Watchdog::~Watchdog() { ::alarm(0); }

std::vector<int> box_numbers(const HeadlessHost& host, size_t from) {
  std::vector<int> out;
  for (size_t k = from; k < host.boxes().size(); ++k) out.push_back(host.boxes()[k].number);
  return out;
}

std::vector<int> box_lines(const HeadlessHost& host, size_t from) {
  std::vector<int> out;
  for (size_t k = from; k < host.boxes().size(); ++k) out.push_back(host.boxes()[k].line);
  return out;
}

int source_line(const std::string& file, std::string_view after, std::string_view text) {
  std::ifstream in(fs::path(VALKORE_SOURCE_DIR) / file);
  std::string line;
  bool found_after = false;
  // The line holding `after` is never searched for `text`, so a match on that same line is
  // skipped. A file that cannot be opened fails the first getline and yields 0.
  for (int number = 1; std::getline(in, line); ++number) {
    if (!found_after) {
      found_after = line.find(after) != std::string::npos;
    } else if (line.find(text) != std::string::npos) {
      return number;
    }
  }
  return 0;
}

// --- the random player ---------------------------------------------------------

PlayStats play(HeadlessHost& host, const PlayOptions& o) {
  std::mt19937_64 rng(o.seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto chance = [&](double p) { return unit(rng) < p; };
  PlayStats stats;

  const int held_keys[] = {kKeyLeft, kKeyRight, kKeySpace};
  const int autoplay_bits[] = {autoplay::kLeft, autoplay::kRight, autoplay::kSpace};
  bool held[3] = {false, false, false};
  bool esc_held = false;
  autoplay::Player player;
  Section running = Section::screen_setup;  // the section that presents
  host.on_present = [&](int) {
    // Asked before any random flip, so the autoplayer sees exactly one call per frame.
    const int chosen = o.autoplay ? player.choose(running) : 0;  // once a frame: it tracks speeds
    for (int k = 0; k < 3; ++k) {
      bool want = held[k];
      if (o.autoplay) want = (chosen & autoplay_bits[k]) != 0;
      // With press_chance 0.08, each key is flipped on about 8 frames in 100, on top of the
      // autoplayer's choice.
      if (chance(o.press_chance)) want = !want;
      if (want == held[k]) continue;
      want ? host.press(held_keys[k]) : host.release(held_keys[k]);
      held[k] = want;
    }
    // Esc stays down for exactly one frame: it is released on the present after the press.
    if (esc_held) {
      host.release(kKeyEsc);
      esc_held = false;
    } else if (o.allow_esc && chance(1.0 / 40000)) {
      host.press(kKeyEsc);
      esc_held = true;
    }
    if (chance(o.press_chance / 4)) {
      static const char typed[] = "ssS x1\x1b";
      // Subtracting 1 drops the terminating NUL, so one of the 7 visible characters is typed.
      host.type(std::string(1, typed[rng() % (sizeof typed - 1)]));
    }
    if (o.allow_pause && chance(1.0 / 5000)) host.press_pause();
  };
  // The game is held at its next statement boundary, where a key press ends
  // the pause (the headless host has no time to pass while it holds).
  host.on_poll = [&] {
    if (host.paused()) host.press(kKeySpace);
  };

  platform_start(&host);
  reset_world();
  int back_at_new_game = -1;  // the frame count when the last ended game handed back
  try {
    Section s = Section::screen_setup;
    while (host.frames_presented() < o.max_frames) {
      // Updated each time new_game follows a finished game; the run stops 100 frames after the
      // last one, once o.games is reached.
      if (s == Section::new_game && stats.games > 0) back_at_new_game = host.frames_presented();
      if (o.games > 0 && stats.games >= o.games && back_at_new_game >= 0 &&
          host.frames_presented() >= back_at_new_game + 100)
        break;
      if (s == Section::takeoff_loop && o.one_life) g.lives = 1;
      if (s == Section::stage_setup) {
        if (chance(o.warp_chance)) {
          g.level = static_cast<double>(1 + rng() % 5);
          g.stage = static_cast<double>(1 + rng() % 8);
        }
        const int stage = static_cast<int>(g.stage);
        // stages_seen has 9 slots indexed by stage number; stages outside 1..8 are not counted.
        if (stage >= 1 && stage <= 8) ++stats.stages_seen[static_cast<size_t>(stage)];
        stats.max_level = std::max(stats.max_level, static_cast<int>(g.level));
      }
      if (s == Section::game_over) ++stats.games;
      running = s;
      s = run_section(s);
      if (s == Section::boot_screen) stats.boxes_at_boot = host.boxes().size();
      if (o.after_section) o.after_section(s);
    }
  } catch (const GameStop&) {
    stats.stopped = true;
  }
  host.on_present = nullptr;
  host.on_poll = nullptr;
  stats.frames = host.frames_presented();
  return stats;
}

}  // namespace valkore::testing
