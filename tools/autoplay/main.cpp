// valkore-autoplay OUT [--frames N] [--start LEVEL STAGE [--seed N]] [--sweep]
// Plays the game from the start (or from the stage start of LEVEL and
// STAGE, to the end of that stage, with the random generator's state N
// there) on the headless host and writes what it pressed to OUT as a
// valkore-replay script; prints how far it got. With --sweep it sweeps and
// fires in the stages instead of dodging and aiming.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <string>

#include "tools/autoplay/autoplay.h"

int main(int argc, char** argv) {
  const char* out = nullptr;
  long frames = 0;
  std::optional<valkore::replay::Start> start;
  bool sweep = false;
  std::optional<long> seed;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      char* end = nullptr;
      frames = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || frames <= 0) {
        std::fprintf(stderr, "valkore-autoplay: --frames takes a number above 0\n");
        return 2;
      }
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      char* end = nullptr;
      seed = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || *seed < 0 || *seed > valkore::replay::kMaxSeed) {
        std::fprintf(stderr, "valkore-autoplay: --seed takes a number from 0 to %lld\n",
                     static_cast<long long>(valkore::replay::kMaxSeed));
        return 2;
      }
    } else if (std::strcmp(argv[i], "--sweep") == 0) {
      sweep = true;
    } else if (std::strcmp(argv[i], "--start") == 0 && i + 2 < argc) {
      char *end1 = nullptr, *end2 = nullptr;
      const long level = std::strtol(argv[i + 1], &end1, 10), stage = std::strtol(argv[i + 2], &end2, 10);
      i += 2;
      if (*end1 != '\0' || *end2 != '\0' || level < 1 || level > 5 || stage < 1 || stage > 8) {
        std::fprintf(stderr, "valkore-autoplay: --start takes a level (1 to 5) and a stage (1 to 8)\n");
        return 2;
      }
      start = valkore::replay::Start{static_cast<int>(level), static_cast<int>(stage), std::nullopt};
    } else if (!out && argv[i][0] != '-') {
      out = argv[i];
    } else {
      out = nullptr;
      break;
    }
  }
  if (!out || (seed && !start)) {
    std::fprintf(stderr,
                 "usage: valkore-autoplay OUT [--frames N] [--start LEVEL STAGE [--seed N]] [--sweep]\n");
    return 2;
  }
  if (seed) start->seed = *seed;
  try {
    const valkore::autoplay::Result r = valkore::autoplay::play(frames, start, sweep);
    std::ofstream file(out, std::ios::binary);
    file << r.script;
    if (!file.flush()) {
      std::fprintf(stderr, "valkore-autoplay: cannot write %s\n", out);
      return 1;
    }
    std::printf(
        "%ld frames, level %d stage %d reached, score %.9g, %d ships lost, %d landings, %d crashes; "
        "ended by %s\n",
        r.frames, r.highest_level, r.highest_stage, r.score, r.ships_lost, r.landings, r.crashes,
        r.how.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "valkore-autoplay: %s\n", e.what());
    return 1;
  }
}
