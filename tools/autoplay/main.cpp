// valkore-autoplay OUT [--frames N]
// Plays the game from the start on the headless host and writes what it
// pressed to OUT as a valkore-replay script; prints how far it got.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "tools/autoplay/autoplay.h"

int main(int argc, char** argv) {
  const char* out = nullptr;
  long frames = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      char* end = nullptr;
      frames = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || frames <= 0) {
        std::fprintf(stderr, "valkore-autoplay: --frames takes a number above 0\n");
        return 2;
      }
    } else if (!out && argv[i][0] != '-') {
      out = argv[i];
    } else {
      out = nullptr;
      break;
    }
  }
  if (!out) {
    std::fprintf(stderr, "usage: valkore-autoplay OUT [--frames N]\n");
    return 2;
  }
  try {
    const valkore::autoplay::Result r = valkore::autoplay::play(frames);
    std::ofstream file(out, std::ios::binary);
    file << r.script;
    if (!file.flush()) {
      std::fprintf(stderr, "valkore-autoplay: cannot write %s\n", out);
      return 1;
    }
    std::printf("%ld frames, level %d stage %d reached, score %.9g, %d ships lost, %d landings, %d crashes; "
                "ended by %s\n",
                r.frames, r.highest_level, r.highest_stage, r.score, r.ships_lost, r.landings, r.crashes,
                r.how.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "valkore-autoplay: %s\n", e.what());
    return 1;
  }
}
