#include "platform/headless/headless_host.h"

#include <algorithm>

#include "platform/codec/codec.h"
#include "platform/core/screen_convert.h"
#include "platform/platform.h"

namespace valkore {

HeadlessHost::HeadlessHost() = default;

// --- script side -------------------------------------------------------------

void HeadlessHost::queue_typed(std::string key) {
  // The queue holds 15 keys; a key typed while 15 wait is lost.
  if (typed_.size() < kTypedQueueSize) typed_.push_back(std::move(key));
}

void HeadlessHost::press(int code) {
  if (paused_) {  // the key that ends a pause does nothing else
    paused_ = false;
    return;
  }
  if (std::find(held_.begin(), held_.end(), code) == held_.end()) held_.push_back(code);
  if (code >= 0 && code < 256) {
    queue_typed(std::string(1, static_cast<char>(code)));
  } else {
    // An extended key: a zero byte, then its scan code.
    queue_typed(std::string{'\0', static_cast<char>(code / 256)});
  }
}

void HeadlessHost::release(int code) { std::erase(held_, code); }

void HeadlessHost::type(const std::string& text) {
  for (char c : text) queue_typed(std::string(1, c));
}

void HeadlessHost::set_answer(bool yes) { answer_yes_ = yes; }

void HeadlessHost::request_stop() { stop_requested_ = true; }

void HeadlessHost::press_pause() { paused_ = true; }

bool HeadlessHost::looping(int handle) const {
  return std::find(looping_.begin(), looping_.end(), handle) != looping_.end();
}

// --- Host ----------------------------------------------------------------------

void HeadlessHost::poll() {
  if (on_poll) on_poll();
  if (paused_) {
    // Only the hook could end the pause (nothing else runs while the game is
    // held); it did not, so the game is held for good.
    stop_requested_ = true;
  }
  if (stop_requested_) throw GameStop{};
}

void HeadlessHost::stop() {
  stop_requested_ = true;
  throw GameStop{};
}

void HeadlessHost::request_full_screen(const Image&, const Palette&) { full_screen_ = true; }

void HeadlessHost::present(const Image& screen, const Palette& palette) {
  if (convert_) {
    // Into a 640 by 600 surface of its own, with the conversion the SDL host
    // runs: each pixel doubled in both directions, as the full-screen surface
    // shows it, and only the rows that differ from the last converted frame.
    const bool same_size = last_frame_.width == screen.width && last_frame_.height == screen.height;
    if (!converted_current_ || palette != converted_palette_) {
      std::array<uint32_t, 256> rgb;
      for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = (uint32_t{palette[i].r} << 16) | (uint32_t{palette[i].g} << 8) | palette[i].b;
      }
      colors_ = surface_colors(rgb);
    }
    const bool rows_known = converted_current_ && palette == converted_palette_ && same_size;
    converted_.resize(static_cast<size_t>(screen.width) * 2 * screen.height * 2);
    const SurfaceTarget target{converted_.data(), static_cast<size_t>(screen.width) * 2 * sizeof(uint32_t), 0,
                               0, 2};
    convert_screen(screen.pixels.data(), rows_known ? last_frame_.pixels.data() : nullptr,
                   static_cast<size_t>(screen.width), screen.width, screen.height, colors_, target);
    converted_palette_ = palette;
  }
  converted_current_ = convert_;
  last_frame_.width = screen.width;
  last_frame_.height = screen.height;
  last_frame_.transparent = screen.transparent;
  last_frame_.pixels.assign(screen.pixels.begin(), screen.pixels.end());
  last_present_ms_ = now_;
  ++frames_;
  if (on_present) on_present(frames_);
}

bool HeadlessHost::key_held(int code) { return std::find(held_.begin(), held_.end(), code) != held_.end(); }

std::string HeadlessHost::read_key() {
  if (typed_.empty()) return "";
  std::string key = std::move(typed_.front());
  typed_.pop_front();
  return key;
}

int HeadlessHost::load_sound(const std::string& path) {
  // Checked and decoded as the real host does, to tell a readable WAV file
  // from any other; no audio device is needed for that.
  if (!codec::sound_decodes(path)) return 0;
  const int handle = next_sound_++;
  loaded_.push_back({handle, path});
  return handle;
}

void HeadlessHost::play_sound(int handle) {
  // A sound that plays again restarts: a loop of it ends.
  std::erase(looping_, handle);
  sounds_.push_back({frames_, SoundOp::play, handle});
  if (on_sound) on_sound(sounds_.back());
}

void HeadlessHost::loop_sound(int handle) {
  if (!looping(handle)) looping_.push_back(handle);
  sounds_.push_back({frames_, SoundOp::loop, handle});
  if (on_sound) on_sound(sounds_.back());
}

void HeadlessHost::stop_sound(int handle) {
  std::erase(looping_, handle);
  sounds_.push_back({frames_, SoundOp::stop, handle});
  if (on_sound) on_sound(sounds_.back());
}

bool HeadlessHost::error_box(int number, int line, const std::string& description) {
  boxes_.push_back({frames_, number, line, description});
  if (on_box) on_box(boxes_.back());
  if (!answer_yes_) {
    stop_requested_ = true;
    throw GameStop{};
  }
  return true;
}

void HeadlessHost::critical_error(int number) {
  critical_ = number;
  stop_requested_ = true;
  throw GameStop{};
}

void start_headless(HeadlessHost& host) {
  platform_start(&host);
  set_screen_image(create_image(kScreenWidth, kScreenHeight));
  set_text_draw_mode(TextDrawMode::keep_background);
}

}  // namespace valkore
