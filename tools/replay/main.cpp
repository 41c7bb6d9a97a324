// valkore-replay SCRIPT | valkore-replay --timedemo SCRIPT
// Plays the real game on the headless host as the script says
// (docs/replays.md). Exit status 0, 2 for a bad script or command line, 1 when the
// run itself failed.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

#include "tools/replay/replay.h"

int main(int argc, char** argv) {
  using namespace valkore::replay;
  Options options;
  const char* file = nullptr;
  if (argc == 2 && argv[1][0] != '-') {
    file = argv[1];
  } else if (argc == 3 && std::strcmp(argv[1], "--timedemo") == 0) {
    options.timedemo = true;
    file = argv[2];
  } else {
    std::fprintf(stderr, "usage: valkore-replay [--timedemo] SCRIPT\n");
    return 2;
  }
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "valkore-replay: cannot read %s\n", file);
    return 2;
  }
  Script script;
  if (const auto error = parse_script(in, script)) {
    std::fprintf(stderr, "%s:%d: %s\n", file, error->line, error->message.c_str());
    return 2;
  }
  try {
    return run_script(script, options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "valkore-replay: %s\n", e.what());
    return 1;
  }
}
