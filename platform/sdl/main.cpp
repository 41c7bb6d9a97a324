// valkore: the game on the SDL host.
#include <unistd.h>

#include <climits>
#include <string>

#include "game/sections.h"
#include "platform/sdl/sdl_host.h"

int main() {
  // The data directory is found beside the program, wherever it is started from.
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
    if (chdir(dir.c_str()) != 0) return valkore::sdl::kExitPlatformFailed;
  }
  return valkore::sdl::run_sdl_program(valkore::run_game);
}
