// valkore-bench-pacing [--full-screen] [SECONDS]
//
// Measures the pacing in the real window: the SDL host runs a frame loop of
// the game's shape (clear the screen, draw, limit_frame_rate(120),
// display_frame) for SECONDS (10 by default) and prints the frames presented
// in each second and per second over the whole run (expect 120). Every frame
// differs from the one before, so each presentation converts the picture.
// Needs a display (DISPLAY, or Xvfb).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_host.h"

namespace {

bool full_screen = false;
double seconds = 10;

void measure() {
  using namespace valkore;
  set_screen_image(create_image(320, 300));
  set_text_draw_mode(TextDrawMode::keep_background);
  if (full_screen) request_full_screen();
  Host* host = current_host();
  display_frame();  // the hand-over: not counted
  std::vector<int> per_second;
  const double start = host->now_ms();
  int frames = 0;
  for (double now = start; now - start < seconds * 1000; now = host->now_ms()) {
    clear_screen(frames % 2);
    set_text_cursor(9, 15);
    print_text(number_to_text(frames));
    limit_frame_rate(120);
    display_frame();
    ++frames;
    const size_t second = static_cast<size_t>((host->now_ms() - start) / 1000);
    if (second >= per_second.size()) per_second.resize(second + 1);
    ++per_second[second];
  }
  const double elapsed = (host->now_ms() - start) / 1000;
  for (size_t i = 0; i < per_second.size() && i < static_cast<size_t>(seconds); ++i) {
    std::printf("second %zu: %d frames\n", i + 1, per_second[i]);
  }
  std::printf("pacing %d frames %.3f s %.1f fps%s\n", frames, elapsed, frames / elapsed,
              full_screen ? " (full screen)" : "");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--full-screen") {
      full_screen = true;
    } else if (char* end; (seconds = std::strtod(a.c_str(), &end)) > 0 && *end == 0) {
    } else {
      std::fprintf(stderr, "usage: valkore-bench-pacing [--full-screen] [SECONDS]\n");
      return 2;
    }
  }
  const int status = valkore::sdl::run_sdl_program(measure);
  if (status == valkore::sdl::kExitPlatformFailed) std::fprintf(stderr, "valkore-bench-pacing: no display\n");
  return status;
}
