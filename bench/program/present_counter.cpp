// Preloaded into the program by bench/program.sh (LD_PRELOAD): counts the
// presentations that reach the window (SDL_UpdateRects, through which
// SDL_UpdateRect goes too) and the pixels they send, and notes when the first picture that is
// not all black was presented, which is the check screen. Into the file
// named by VALKORE_PRESENT_LOG it keeps one line, rewritten every 100 ms and
// at every presentation in the first seconds:
//   PRESENTATIONS NOW_NS FIRST_PICTURE_NS PIXELS_SENT
// (CLOCK_REALTIME, 0 for none yet).
//
// Into the file named by VALKORE_PRESENT_TRACE (for the end-to-end tests) it
// appends one line for each presentation, for SDL_Quit and for the start of
// exit(), each dated by CLOCK_MONOTONIC:
//   present NS WIDTH HEIGHT DIGEST    (the whole surface after it, in hex)
//   quit NS
//   exit NS
#include <SDL/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/program/present_digest.h"

namespace {

using UpdateRects = void (*)(SDL_Surface*, int, SDL_Rect*);
using Quit = void (*)();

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
int trace_fd = -1;

long long monotonic_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

void trace(const char* what, long long ns, const char* rest = "") {
  if (trace_fd < 0) return;
  char line[128];
  const int n = std::snprintf(line, sizeof line, "%s %lld%s\n", what, ns, rest);
  if (n > 0) (void)!write(trace_fd, line, static_cast<size_t>(n));
}

void trace_exit() { trace("exit", monotonic_ns()); }

// Opened as the library loads, so that exit() is dated from its start:
// handlers registered later (the program's own) run before this one.
__attribute__((constructor)) void open_trace() {
  const char* path = std::getenv("VALKORE_PRESENT_TRACE");
  if (!path) return;
  trace_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (trace_fd >= 0) std::atexit(trace_exit);
}

uint64_t surface_digest(SDL_Surface* s) {
  uint64_t digest = valkore::bench::kDigestStart;
  if (!s || !s->pixels) return digest;
  const SDL_PixelFormat* f = s->format;
  const bool plain = f->BytesPerPixel == 4 && f->Rmask == 0xff0000 && f->Gmask == 0xff00 && f->Bmask == 0xff;
  for (int y = 0; y < s->h; ++y) {
    const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      uint32_t p = 0;
      std::memcpy(&p, row + static_cast<size_t>(x) * f->BytesPerPixel, f->BytesPerPixel);
      uint32_t rgb = p & 0xffffff;
      if (!plain) {
        Uint8 r, g, b;
        SDL_GetRGB(p, s->format, &r, &g, &b);
        rgb = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
      }
      digest = valkore::bench::digest_pixel(digest, rgb);
    }
  }
  return digest;
}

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
  if (trace_fd >= 0 && screen) {
    const long long ns = monotonic_ns();
    char rest[64];
    std::snprintf(rest, sizeof rest, " %d %d %016llx", screen->w, screen->h,
                  static_cast<unsigned long long>(surface_digest(screen)));
    trace("present", ns, rest);
  }
}

extern "C" void SDL_Quit() {
  static Quit real = reinterpret_cast<Quit>(dlsym(RTLD_NEXT, "SDL_Quit"));
  trace("quit", monotonic_ns());
  real();
}
