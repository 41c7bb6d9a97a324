// valkore-bench-floor: what presenting at 120 frames a second costs at all
// over SDL 1.2, the yardstick bench/program.sh sets the game against. One
// thread, a 320 by 300 window of 32-bit pixels; each frame fills 128 rows
// with the frame's colour and sends them to the X server with
// SDL_UpdateRects, polls the events, and sleeps to the frame's absolute
// deadline (1/120 s after the one before). Ends at the window's close
// button, Esc, SIGTERM or SIGINT (SDL turns these into its quit event).
// Needs a display (DISPLAY, or Xvfb).
#include <SDL.h>
#include <errno.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 320, kHeight = 300, kRows = 128;
constexpr long kFrameNs = 1000000000L / 120;

void advance(timespec& t, long ns) {
  t.tv_nsec += ns;
  while (t.tv_nsec >= 1000000000L) {
    t.tv_nsec -= 1000000000L;
    ++t.tv_sec;
  }
}

}  // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    std::fprintf(stderr, "valkore-bench-floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Surface* screen = SDL_SetVideoMode(kWidth, kHeight, 32, SDL_SWSURFACE);
  if (!screen) {
    std::fprintf(stderr, "valkore-bench-floor: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  const int top = (kHeight - kRows) / 2;
  SDL_Rect band{0, static_cast<Sint16>(top), kWidth, kRows};
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  for (uint32_t frame = 0;; ++frame) {
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0) break;
    auto* rows = static_cast<uint8_t*>(screen->pixels) + static_cast<size_t>(top) * screen->pitch;
    std::memset(rows, static_cast<int>(frame & 0xFF), static_cast<size_t>(kRows) * screen->pitch);
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    SDL_UpdateRects(screen, 1, &band);
    SDL_Event e;
    bool quit = false;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)) quit = true;
    }
    if (quit) break;
    advance(deadline, kFrameNs);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
  }
  SDL_Quit();
  return 0;
}
