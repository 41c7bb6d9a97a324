// Preloaded into the program by bench/program.sh (LD_PRELOAD): counts the
// presentations that reach the window (SDL_UpdateRects, through which
// SDL_UpdateRect goes too) and the pixels they send, and notes when the first picture that is
// not all black was presented, which is the check screen. Into the file
// named by VALKORE_PRESENT_LOG it keeps one line, rewritten every 100 ms and
// at every presentation in the first seconds:
//   PRESENTATIONS NOW_NS FIRST_PICTURE_NS PIXELS_SENT
// (CLOCK_REALTIME, 0 for none yet).
#include <SDL/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using UpdateRects = void (*)(SDL_Surface*, int, SDL_Rect*);

long long now_ns() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

std::atomic<long long> presentations{0};
std::atomic<long long> pixels_sent{0};
long long first_picture_ns = 0;
long long last_write_ns = 0;
int log_fd = -1;

bool any_colour(SDL_Surface* s) {
  if (!s || !s->pixels) return false;
  const auto* p = static_cast<const uint8_t*>(s->pixels);
  for (int y = 0; y < s->h; ++y) {
    const uint8_t* row = p + static_cast<size_t>(y) * s->pitch;
    for (int x = 0; x < s->w * s->format->BytesPerPixel; ++x)
      if (row[x] != 0) return true;
  }
  return false;
}

void write_log(long long now) {
  if (log_fd < 0) return;
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%lld %lld %lld %lld\n", presentations.load(), now,
                              first_picture_ns, pixels_sent.load());
  if (n > 0) {
    (void)!pwrite(log_fd, line, static_cast<size_t>(n), 0);
    (void)!ftruncate(log_fd, n);
  }
}

void open_log() {
  static bool opened = false;
  if (opened) return;
  opened = true;
  if (const char* path = std::getenv("VALKORE_PRESENT_LOG")) log_fd = open(path, O_WRONLY | O_CREAT, 0644);
}

// After each presentation of `pixels` pixels.
void presented(SDL_Surface* screen, long long pixels) {
  ++presentations;
  pixels_sent += pixels;
  const long long now = now_ns();
  if (first_picture_ns == 0 && any_colour(screen)) {
    first_picture_ns = now;
    write_log(now);
  }
  if (now - last_write_ns >= 100000000LL) {
    last_write_ns = now;
    write_log(now);
  }
}

}  // namespace

// SDL_UpdateRect calls SDL_UpdateRects through the dynamic linker, so every
// presentation comes here once.
extern "C" void SDL_UpdateRects(SDL_Surface* screen, int count, SDL_Rect* rects) {
  static UpdateRects real = reinterpret_cast<UpdateRects>(dlsym(RTLD_NEXT, "SDL_UpdateRects"));
  open_log();
  real(screen, count, rects);
  long long pixels = 0;
  for (int i = 0; i < count; ++i) pixels += static_cast<long long>(rects[i].w) * rects[i].h;
  presented(screen, pixels);
}
