#include "platform/sdl/keys.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace valkore::sdl {

namespace {

// PC scan codes of the extended keys.
int extended_scan(int sym, bool num_lock) {
  switch (sym) {
    case SDLK_UP: return 72;
    case SDLK_DOWN: return 80;
    case SDLK_LEFT: return 75;
    case SDLK_RIGHT: return 77;
    case SDLK_HOME: return 71;
    case SDLK_END: return 79;
    case SDLK_PAGEUP: return 73;
    case SDLK_PAGEDOWN: return 81;
    case SDLK_INSERT: return 82;
    case SDLK_DELETE: return 83;
    case SDLK_F11: return 133;
    case SDLK_F12: return 134;
    default: break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return 59 + (sym - SDLK_F1);
  if (num_lock) return 0;
  switch (sym) {
    case SDLK_KP8: return 72;
    case SDLK_KP2: return 80;
    case SDLK_KP4: return 75;
    case SDLK_KP6: return 77;
    case SDLK_KP7: return 71;
    case SDLK_KP1: return 79;
    case SDLK_KP9: return 73;
    case SDLK_KP3: return 81;
    case SDLK_KP0: return 82;
    case SDLK_KP_PERIOD: return 83;
    default: return 0;
  }
}

bool is_keypad(int sym) { return sym >= SDLK_KP0 && sym <= SDLK_KP_EQUALS; }

}  // namespace

KeyPress translate_key(int sym, int mod, int unicode) {
  const bool num_lock = (mod & KMOD_NUM) != 0;
  if (const int scan = extended_scan(sym, num_lock)) {
    return {scan * 256, std::string{'\0', static_cast<char>(scan)}};
  }
  // Without Num Lock the rest of the keypad's digit keys type nothing.
  if (!num_lock && is_keypad(sym) && sym <= SDLK_KP9) return {};
  if (unicode > 0 && unicode < 256) return {unicode, std::string(1, static_cast<char>(unicode))};
  return {};
}

void TypedKeyQueue::push(const std::string& key) {
  if (count_ == kCapacity) return;
  keys_[(first_ + count_) % kCapacity] = key;
  ++count_;
}

std::string TypedKeyQueue::pop() {
  if (count_ == 0) return {};
  std::string key = std::move(keys_[first_]);
  first_ = (first_ + 1) % kCapacity;
  --count_;
  return key;
}

int repeats_due(double held_ms) {
  if (held_ms < kRepeatDelayMs) return 0;
  return static_cast<int>(std::floor((held_ms - kRepeatDelayMs) / kRepeatIntervalMs)) + 1;
}

KeyAction Keyboard::key_down(int sym, int mod, int unicode, double now_ms) {
  if (sym == SDLK_BREAK || (sym == SDLK_PAUSE && (mod & KMOD_CTRL))) return KeyAction::stop;
  if (paused_) {
    paused_ = false;
    return KeyAction::resume;
  }
  if (sym == SDLK_PAUSE) {
    paused_ = true;
    repeat_sym_ = -1;
    return KeyAction::pause;
  }
  if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT)) return KeyAction::toggle_display;

  const KeyPress key = translate_key(sym, mod, unicode);
  if (key.code == 0) return KeyAction::none;
  if (std::none_of(down_.begin(), down_.end(), [&](const auto& d) { return d.first == sym; })) {
    down_.emplace_back(sym, key.code);
  }
  queue_.push(key.typed);
  if (active_) {
    repeat_sym_ = sym;
    repeat_typed_ = key.typed;
    repeat_since_ = now_ms;
    repeats_done_ = 0;
  }
  return KeyAction::none;
}

void Keyboard::key_up(int sym) {
  std::erase_if(down_, [&](const auto& d) { return d.first == sym; });
  if (sym == repeat_sym_) repeat_sym_ = -1;
}

void Keyboard::tick(double now_ms) {
  if (repeat_sym_ < 0 || !active_ || paused_) return;
  const int due = repeats_due(now_ms - repeat_since_);
  for (; repeats_done_ < due; ++repeats_done_) queue_.push(repeat_typed_);
}

void Keyboard::set_focus(bool active) {
  active_ = active;
  if (!active) repeat_sym_ = -1;
}

bool Keyboard::held(int code) const {
  return std::any_of(down_.begin(), down_.end(), [&](const auto& d) { return d.second == code; });
}

}  // namespace valkore::sdl
