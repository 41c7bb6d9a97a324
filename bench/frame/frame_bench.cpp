// One stage frame at its heaviest: level 5, every slot busy, the shipped
// pictures. The stage 1 frame (54 aliens, one in five exploding, 7 enemy
// shots, the saucer, the ship and its shot) is timed in its parts and whole;
// every combat stage is timed whole.
//
//   build/valkore-bench-frame [--benchmark_filter=REGEX]
//
// Parts of the stage 1 frame:
//   Logic       the frame's section with no screen image: every update, and
//               every drawing call reduced to its checks (no pixels)
//   Drawing     the frame's drawing blocks in frame order: clear, stars,
//               aliens and explosions, enemy shots, saucer, ship, shot
//   Text        the head-up display: captions, score, high score, combo, lives
//   Conversion  the presentation of the headless host with conversion on, as
//               the timedemo counts it: the 320 by 300 image kept, then turned
//               through the palette into the doubled 640 by 600 32-bit surface;
//               here every row changed (a frame converts only its changed rows)
//   Whole       the frame's section with the screen and the conversion, two
//               successive frames in turn
// Each iteration starts from the same state; restoring it is timed alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "game/sections.h"
#include "game/stages/coloured_aliens.h"
#include "game/stages/saucer.h"
#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/core/core_internal.h"
#include "platform/headless/headless_host.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "tools/stage_start/stage_start.h"

namespace valkore {
namespace {

// The headless host without its record of sounds, which would grow with
// every iteration.
class BenchHost : public HeadlessHost {
 public:
  void play_sound(int) override {}
  void loop_sound(int) override {}
  void stop_sound(int) override {}
};

// The game started on the bench host with the shipped data, once.
BenchHost& host() {
  static BenchHost* h = [] {
    if (::chdir(VALKORE_BINARY_DIR) != 0) std::abort();
    auto* made = new BenchHost;
    platform_start(made);
    reset_world();
    Section s = Section::screen_setup;
    while (s != Section::boot_screen) s = run_section(s);
    if (!made->boxes().empty()) {
      std::fprintf(stderr, "the pictures in %s/datavalkore did not load\n", VALKORE_BINARY_DIR);
      std::exit(1);
    }
    return made;
  }();
  return *h;
}

struct BusyStage {
  World state;
  World next;  // the state one frame later
  Section loop = Section::stage1_loop;
};

// The stage set up at level 5 with every slot busy: enemy shots and boss
// bullets spread over the screen clear of the ship, the saucer crossing,
// the ship's shot in flight, one coloured alien in five exploding.
BusyStage busy_stage(int stage) {
  BenchHost& h = host();
  g.lives = 3;
  g.score = 123450;
  g.high_score = 1000000;
  g.combo = 7;
  g.player_explosion = 0;
  for (int i = 1; i <= 100; ++i) {
    g.star_x(i) = (i * 37) % 319 + 1;
    g.star_y(i) = (i * 53) % 299 + 1;
    g.star_color(i) = i % 15 + 1;
    g.star_speed(i) = 1 + (i % 3) * 0.33;
  }
  BusyStage b;
  b.loop = start_stage(h, {5, stage, std::nullopt}, StageWay::direct);
  for (int i = 1; i <= 10; ++i) {
    g.eshot_active(i) = 1;
    g.eshot_x(i) = 20 + 28 * i;
    g.eshot_y(i) = 120 + 9 * i;
    g.eshot_dx(i) = 0;
    g.bullet_active(i) = 1;
    g.bullet_x(i) = 30 + 25 * i;
    g.bullet_y(i) = 110 + 7 * i;
    g.bullet_dx(i) = 0.2;
    g.bullet_dy(i) = 1.2;
  }
  g.burst_active = 1;
  if (stage == 1 || stage == 2) {
    for (int i = 1; i <= g.enemy_count; i += 5) {
      g.enemy_state(i) = 2;
      g.enemy_explosion(i) = 2.5;
    }
  }
  g.saucer_state = 1;
  g.saucer_x = 150;
  g.saucer_y = 20;
  g.shot_active = 1;
  g.shot_x = 200;
  g.shot_y = 160;
  b.state = g;
  run_section(b.loop);
  b.next = g;
  return b;
}

const BusyStage& stage1() {
  static const BusyStage b = busy_stage(1);
  return b;
}

void drawing_blocks() {
  frame_clear();
  anim_clock_tick();
  starfield_step(StarFall::own_speed);
  coloured_aliens_draw(AlienEnd::clears_stage);
  for (g.i = 1; g.i <= 7; g.i += 1)
    if (g.eshot_active(g.i) == 1) draw_image(g.img_enemy_shot, g.eshot_x(g.i), g.eshot_y(g.i));
  saucer_draw();
  ship_draw_or_death();
  player_shot_draw();
}

void BM_Stage1_Restore(benchmark::State& st) {
  const BusyStage& b = stage1();
  for (auto _ : st) {
    g = b.state;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Stage1_Restore);

void BM_Stage1_Logic(benchmark::State& st) {
  const BusyStage& b = stage1();
  BenchHost& h = host();
  h.set_convert_frames(false);
  const int screen = core::state().screen_handle;
  core::state().screen_handle = 0;  // no screen image: nothing is drawn
  for (auto _ : st) {
    g = b.state;
    benchmark::DoNotOptimize(run_section(b.loop));
  }
  core::state().screen_handle = screen;
}
BENCHMARK(BM_Stage1_Logic);

void BM_Stage1_Drawing(benchmark::State& st) {
  const BusyStage& b = stage1();
  host();
  for (auto _ : st) {
    g = b.state;
    drawing_blocks();
    benchmark::DoNotOptimize(screen_image().pixels.data());
  }
}
BENCHMARK(BM_Stage1_Drawing);

void BM_Stage1_Text(benchmark::State& st) {
  const BusyStage& b = stage1();
  host();
  for (auto _ : st) {
    g = b.state;
    hud_draw(true);
    benchmark::DoNotOptimize(screen_image().pixels.data());
  }
}
BENCHMARK(BM_Stage1_Text);

void BM_Stage1_Conversion(benchmark::State& st) {
  const BusyStage& b = stage1();
  BenchHost& h = host();
  g = b.state;
  drawing_blocks();
  hud_draw(true);
  // Two frames that differ in every pixel, in turn: each presentation
  // converts the whole picture (unchanged pixels would be left as they are).
  Image other = screen_image();
  for (uint8_t& p : other.pixels) p ^= 1;
  h.set_convert_frames(true);
  bool flip = false;
  for (auto _ : st) {
    h.present((flip = !flip) ? other : screen_image(), vga_palette());
    benchmark::DoNotOptimize(h.converted_frame().data());
  }
  h.set_convert_frames(false);
  st.SetBytesProcessed(st.iterations() * 640 * 600 * 4);
}
BENCHMARK(BM_Stage1_Conversion);

// The whole frame of each combat stage's loop (3 stands for 3 and 6).
void BM_WholeFrame(benchmark::State& st) {
  static BusyStage stages[8];
  const int stage = static_cast<int>(st.range(0));
  if (stages[stage].state.level == 0) stages[stage] = busy_stage(stage);
  const BusyStage& b = stages[stage];
  BenchHost& h = host();
  h.set_convert_frames(true);
  // Two successive frames in turn, so that each presented frame differs from
  // the one before as in play (and only the changed rows are converted).
  bool flip = false;
  for (auto _ : st) {
    g = (flip = !flip) ? b.next : b.state;
    benchmark::DoNotOptimize(run_section(b.loop));
  }
  h.set_convert_frames(false);
  st.SetLabel("stage " + std::to_string(stage) + ", level 5");
}
BENCHMARK(BM_WholeFrame)->DenseRange(1, 5)->Arg(7);

}  // namespace
}  // namespace valkore

BENCHMARK_MAIN();
