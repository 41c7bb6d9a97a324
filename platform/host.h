// The seam between the host-free platform core and a host. A host supplies
// only what needs the outside world: presentation, the clock and sleeping,
// the held keys and the typed-key queue, the sound device, the error boxes,
// and the shared flag (pause, stop) looked at every statement boundary.
// Two hosts implement it: the SDL host (the real program) and the headless
// host (tests, the replay tool, benchmarks).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace valkore {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 300;

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
using Palette = std::array<Rgb, 256>;

// The default VGA 256-colour palette, each 6-bit component v as v*255/63 rounded.
const Palette& vga_palette();

// An image of palette indices. transparent is the index drawing never copies,
// or -1 for none.
struct Image {
  int width = 0;
  int height = 0;
  int transparent = -1;
  std::vector<uint8_t> pixels;  // row-major, width * height
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class Host {
 public:
  virtual ~Host() = default;

  // The statement boundary: may block while paused, and throws GameStop when
  // the stop of the program has been requested.
  virtual void poll() = 0;
  // The game asks for the stop (Esc where it is tested); must throw GameStop.
  [[noreturn]] virtual void stop() = 0;

  // Full screen in the nearest display mode; returns once a presentation has
  // shown it (or at once when no mode holds it).
  virtual void request_full_screen(const Image& screen, const Palette& palette) = 0;
  // display_frame: present the finished screen now.
  virtual void present(const Image& screen, const Palette& palette) = 0;

  // Milliseconds on the host's clock, and sleeping on it (the game thread).
  virtual double now_ms() = 0;
  virtual void sleep_ms(double ms) = 0;

  virtual bool key_held(int code) = 0;
  virtual std::string read_key() = 0;

  // Sounds: handle 2, 3, ... or 0 when the file cannot be loaded. The core
  // never passes handle 0 on to the host.
  virtual int load_sound(const std::string& path) = 0;
  virtual void play_sound(int handle) = 0;
  virtual void loop_sound(int handle) = 0;
  virtual void stop_sound(int handle) = 0;

  // The runtime-error box: returns true for "Yes" (continue); "No" must
  // stop the program (throw GameStop) instead of returning.
  virtual bool error_box(int number, int line, const std::string& description) = 0;
  // The critical "Out of memory" box; ends the program with status 0.
  [[noreturn]] virtual void critical_error(int number) = 0;
};

// Installs the host the platform operations use and resets the whole
// platform core state (screen, pictures, text state, random seed, files,
// frame schedule) to its start. Tests call it before each case.
void platform_start(Host* host);
Host* current_host();

// The current screen image (read by hosts and tests).
const Image& screen_image();
// A loaded picture by handle, or nullptr.
const Image* picture(int handle);

// The code page 437 8x16 font the text is drawn with (hosts may draw their
// own boxes with it): 16 rows of the glyph of `code` (0..255), the leftmost
// pixel in the high bit.
const uint8_t* font_glyph(int code);

}  // namespace valkore
