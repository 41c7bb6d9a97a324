// valkore-bench-timedemo SCRIPT
// Plays a replay script as fast as it can, as valkore-replay --timedemo does
// (the conversion into the 640 by 600 surface included), and prints the
// frame rate of each frame loop at each level, beside the floor that memory
// sets on a frame (plain fills of the 320 by 300 image and the 640 by 600
// 32-bit surface) and the ratio of the two. Shots, screens and dumps are
// skipped.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include "game/sections.h"
#include "game/state/state.h"
#include "platform/headless/headless_host.h"
#include "platform/platform.h"
#include "tools/replay/replay.h"

namespace fs = std::filesystem;
using namespace valkore;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Bucket {
  int frames = 0;
  double seconds = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: valkore-bench-timedemo SCRIPT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  replay::Script script;
  if (!in || replay::parse_script(in, script)) {
    std::fprintf(stderr, "valkore-bench-timedemo: cannot use %s\n", argv[1]);
    return 2;
  }
  std::map<long, std::vector<const replay::Action*>> at;
  for (const replay::Action& a : script.actions)
    for (long f = a.first; f <= a.last; f += a.step) at[f].push_back(&a);

  HeadlessHost host;
  host.set_answer(script.answer_yes);
  host.set_convert_frames(true);
  auto run_actions = [&](long frame) {
    auto it = at.find(frame);
    if (it == at.end()) return;
    std::vector<const replay::Action*> now = it->second;
    std::sort(now.begin(), now.end(), [](auto* x, auto* y) { return x->line < y->line; });
    for (const replay::Action* a : now) {
      using K = replay::Action::Kind;
      if (a->kind == K::press) a->key == replay::kPauseKey ? host.press_pause() : host.press(a->key);
      if (a->kind == K::release && a->key != replay::kPauseKey) host.release(a->key);
      if (a->kind == K::type) host.type(a->text);
    }
  };
  host.on_present = [&](int frame) {
    run_actions(frame);
    if (script.frames >= 0 && frame >= script.frames) throw GameStop{};
  };

  replay::RunRoot root(script.root);
  const fs::path home = fs::current_path();
  fs::current_path(root.path());
  std::map<std::pair<int, int>, Bucket> buckets;  // (section, level)
  const auto start = Clock::now();
  reset_world();
  platform_start(&host);
  run_actions(0);
  try {
    Section s = Section::screen_setup;
    for (;;) {
      const int frames = host.frames_presented();
      const auto t = Clock::now();
      const Section ran = s;
      const int level = static_cast<int>(g.level);
      s = run_section(s);
      Bucket& b = buckets[{static_cast<int>(ran), level}];
      b.seconds += seconds_since(t);
      b.frames += host.frames_presented() - frames;
    }
  } catch (const GameStop&) {
  }
  const double total = seconds_since(start);
  fs::current_path(home);

  const int frames = host.frames_presented();
  const double floor = replay::memory_floor_seconds(1000) / 1000;
  std::printf("%-16s %5s %8s %9s %6s\n", "section", "level", "frames", "fps", "ratio");
  for (const auto& [key, b] : buckets) {
    if (b.frames == 0) continue;
    const double per_frame = b.seconds / b.frames;
    std::printf("%-16s %5d %8d %9.0f %6.2f\n", section_name(static_cast<Section>(key.first)), key.second,
                b.frames, 1 / per_frame, per_frame / floor);
  }
  std::printf("%-16s %5s %8d %9.0f %6.2f\n", "all", "", frames, frames / total, total / frames / floor);
  std::printf("%-16s %5s %8s %9.0f %6.2f\n", "memory floor", "", "", 1 / floor, 1.0);
  return 0;
}
