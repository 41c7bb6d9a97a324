// The number-field reader on any bytes, then the hall of fame read from them
// and drawn: the page and the head-up display print whatever number came out.
//
// Properties: the only error is 62 "Input past end of file", which gives 0;
// it comes within size + 1 reads (every field takes at least one byte) and
// stays; the hall of fame loads with no other box.
#include <cstdint>
#include <filesystem>

#include "game/flow/hall_of_fame.h"
#include "game/sections.h"
#include "game/stages/stage_frame.h"
#include "game/state/state.h"
#include "platform/core/errors.h"
#include "platform/headless/headless_host.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz_support.h"

namespace fs = std::filesystem;
using namespace valkore;

namespace {

// The program's folder: datavalkore/score.txt holds the input.
const fs::path& program_dir() {
  static const fs::path dir = [] {
    const fs::path d = fuzz::scratch_dir() / "number";
    fs::create_directories(d / "datavalkore");
    fs::current_path(d);
    return d;
  }();
  return dir;
}

bool only_past_end(const HeadlessHost& host, size_t from) {
  for (size_t k = from; k < host.boxes().size(); ++k)
    if (host.boxes()[k].number != kErrPastEnd) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = program_dir() / "datavalkore" / "score.txt";
  fuzz::write_input(file, data, size);

  HeadlessHost host;
  start_headless(host);
  reset_world();

  // Field by field to the end.
  open_file(file.string(), FileMode::read, 1);
  FUZZ_CHECK(host.boxes().empty());
  bool ended = false;
  for (size_t k = 0; k <= size + 1 && !ended; ++k) {
    const Num v = read_number_from_file(1);
    if (!host.boxes().empty()) {
      FUZZ_CHECK(host.boxes().size() == 1);
      FUZZ_CHECK(host.boxes()[0].number == kErrPastEnd);
      FUZZ_CHECK(v.v == 0.0f);
      ended = true;
    }
  }
  FUZZ_CHECK(ended);
  FUZZ_CHECK(read_number_from_file(1).v == 0.0f);
  FUZZ_CHECK(host.boxes().size() == 2 && host.boxes()[1].number == kErrPastEnd);
  close_file(1);

  // The game's own reading, then the page and the head-up display.
  const size_t before = host.boxes().size();
  FUZZ_CHECK(run_section(Section::hof_load) == Section::load_sounds);
  FUZZ_CHECK(only_past_end(host, before));
  g.img_studio_logo = create_image(1, 1);
  g.img_player(1) = create_image(1, 1);
  g.hof_rank = 1;
  hof_page_draw(StarFall::end_screen, true);
  g.lives = 3;
  g.score = g.hof_score(2);
  g.high_score = g.hof_score(1);
  g.combo = g.hof_score(3);
  hud_draw(true);
  // The score of a game against the table read.
  g.score = g.hof_score(10);
  hof_insert();
  FUZZ_CHECK(g.hof_rank >= 1 && g.hof_rank <= 11);
  FUZZ_CHECK(only_past_end(host, before));
  return 0;
}
