// The platform core's state, the host seam and the statement boundary.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/core/core_internal.h"
#include "platform/core/errors.h"

namespace valkore {
namespace {

// Stands in until platform_start installs a host: no keys, no sounds, a
// real clock, errors answered "Yes".
class NullHost : public Host {
 public:
  void poll() override {}
  [[noreturn]] void stop() override { throw GameStop{}; }
  void request_full_screen(const Image&, const Palette&) override {}
  void present(const Image&, const Palette&) override {}
  double now_ms() override {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
  }
  void sleep_ms(double ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
  }
  bool key_held(int) override { return false; }
  std::string read_key() override { return {}; }
  // Returns 0, the handle that play_sound, loop_sound and stop_sound skip.
  int load_sound(const std::string&) override { return 0; }
  void play_sound(int) override {}
  void loop_sound(int) override {}
  void stop_sound(int) override {}
  // Answers "Yes", so raise_error returns and the game goes on.
  bool error_box(int, int, const std::string&) override { return true; }
  [[noreturn]] void critical_error(int) override { std::exit(0); }
};

NullHost null_host;

}  // namespace

namespace core {

// Made on first use; platform_start resets it by assigning a fresh CoreState.
CoreState& state() {
  static CoreState s;
  return s;
}

// Image handles run downward from -2: -2 is images[0] and -3 is images[1]; 0, -1, positive values
// and handles past the end give nullptr.
Image* image(double handle) {
  const int64_t h = to_int(handle);
  auto& images = state().images;
  if (h > -2 || -h - 2 >= static_cast<int64_t>(images.size())) return nullptr;
  return images[static_cast<size_t>(-h - 2)].get();
}

int add_image(Image img) {
  auto& images = state().images;
  images.push_back(std::make_unique<Image>(std::move(img)));
  // The first image added gets -2: size 1 gives -1 - 1.
  return -static_cast<int>(images.size()) - 1;
}

Image* screen() {
  const int h = state().screen_handle;
  // A screen handle of 0 means no screen has been set.
  return h == 0 ? nullptr : image(h);
}

}  // namespace core

void platform_start(Host* host) {
  core::CoreState& s = core::state();
  // Clears all core state, images, seed and pacing included, before the new host is stored.
  s = core::CoreState{};
  s.host = host;
  core::reset_files();
}

Host* current_host() {
  Host* h = core::state().host;
  // Without an installed host, NullHost answers, so calls before platform_start still work.
  return h ? h : &null_host;
}

const Image& screen_image() {
  static const Image none;
  const Image* s = core::screen();
  // With no screen, a static empty Image is returned, so callers always get a valid reference.
  return s ? *s : none;
}

const Image* picture(int handle) { return core::image(handle); }

void statement(const Loc) { current_host()->poll(); }

void end_program(const Loc loc) {
  statement(loc);
  current_host()->stop();
  throw GameStop{};  // a host's stop always throws; be sure of it
}

}  // namespace valkore
