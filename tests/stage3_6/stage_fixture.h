// The replays of stages 3 and 4 (replay_test.cpp here and in tests/stage4/),
// kept over the stage fixture's pictures (tests/support/stage_fixture.h)
// until they become text replays; delete this file with them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/stage_fixture.h"

namespace valkore::test {

// A replay's outcome: the frames it ran, a few readable values and a digest
// of the rest.
struct ReplayResult {
  int frames = 0;
  double score = 0, lives = 0, stage = 0, enemies_left = 0;
  uint64_t digest = 0;
  bool operator==(const ReplayResult&) const = default;
};

inline std::string describe(const ReplayResult& r) {
  char text[200];
  std::snprintf(text, sizeof text, "{%d, %g, %g, %g, %g, 0x%016llxull}", r.frames, r.score, r.lives, r.stage,
                r.enemies_left, static_cast<unsigned long long>(r.digest));
  return text;
}

// FNV-1a over every game value (the handles included), every sound event and
// the frame count, as these replays were recorded.
inline uint64_t recorded_digest(const HeadlessHost& host) {
  uint64_t h = 1469598103934665603ull;
  const auto bytes = [&h](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 1099511628211ull;
  };
  const auto integer = [&bytes](int64_t v) { bytes(&v, sizeof v); };
  for (const FieldRef& f : world_fields()) {
    for (int k = f.last == 0 ? 0 : 1; k <= f.last; ++k) {
      const Num v = f.last == 0 ? *f.value : f.slot(k);
      bytes(&v.v, sizeof v.v);
    }
  }
  for (const auto& e : host.sound_events()) {
    integer(e.frame);
    integer(static_cast<int>(e.op));
    integer(e.handle);
  }
  integer(host.frames_presented());
  return h;
}

// Plays `stage` at `level` from a fresh platform with the big aliens'
// pictures, Space held and the ship drifting right and left in a fixed
// rhythm, until the loop is left or max_frames are shown.
inline ReplayResult replay(int level, int stage, int max_frames) {
  HeadlessHost host;
  start_headless(host);
  reset_world();
  testing::load_art(testing::big_aliens_art());
  host.on_present = [&host](int frame) { testing::drift_keys(host, frame); };
  g.level = level;
  g.stage = stage;
  g.lives = 3;
  Section s = run_section(stage_setup());
  const Section loop = s;
  while (s == loop && host.frames_presented() < max_frames) s = run_section(s);
  ReplayResult r;
  r.frames = host.frames_presented();
  r.score = g.score;
  r.lives = g.lives;
  r.stage = g.stage;
  r.enemies_left = g.enemies_left;
  EXPECT_TRUE(host.boxes().empty());
  r.digest = recorded_digest(host);
  return r;
}

}  // namespace valkore::test
