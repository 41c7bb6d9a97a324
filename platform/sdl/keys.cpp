/*
 * Turns SDL 1.2 key events into the game's key codes and typed text, and keeps the keyboard's
 * state between events. translate_key tries the extended-key tables first, then falls back to the
 * Unicode character. Keyboard::key_down feeds the held list, the typed queue and the repeat state;
 * tick adds the repeats that have come due and expires old taps; held answers reads and uses up
 * taps. Nothing here locks, so calls must not overlap.
 */
#include "platform/sdl/keys.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace valkore::sdl {

namespace {

// Pairs an SDLKey with the PC scan code reported for it.
struct ScanCode {
  int sym;
  int scan;
};

// PC scan codes of the extended keys.
constexpr ScanCode kExtended[] = {
    {SDLK_UP, 72},   {SDLK_DOWN, 80},   {SDLK_LEFT, 75},     {SDLK_RIGHT, 77},  {SDLK_HOME, 71},
    {SDLK_END, 79},  {SDLK_PAGEUP, 73}, {SDLK_PAGEDOWN, 81}, {SDLK_INSERT, 82}, {SDLK_DELETE, 83},
    {SDLK_F1, 59},   {SDLK_F2, 60},     {SDLK_F3, 61},       {SDLK_F4, 62},     {SDLK_F5, 63},
    {SDLK_F6, 64},   {SDLK_F7, 65},     {SDLK_F8, 66},       {SDLK_F9, 67},     {SDLK_F10, 68},
    {SDLK_F11, 133}, {SDLK_F12, 134},
};
// The keypad's keys that stand for them while Num Lock is off.
constexpr ScanCode kKeypad[] = {
    {SDLK_KP8, 72}, {SDLK_KP2, 80}, {SDLK_KP4, 75}, {SDLK_KP6, 77}, {SDLK_KP7, 71},
    {SDLK_KP1, 79}, {SDLK_KP9, 73}, {SDLK_KP3, 81}, {SDLK_KP0, 82}, {SDLK_KP_PERIOD, 83},
};

// The extended table is searched first, and the keypad table only with Num Lock off; 0 means not
// an extended key, as no entry has scan code 0.
int extended_scan(int sym, bool num_lock) {
  for (const ScanCode& k : kExtended) {
    if (k.sym == sym) return k.scan;
  }
  if (!num_lock) {
    for (const ScanCode& k : kKeypad) {
      if (k.sym == sym) return k.scan;
    }
  }
  return 0;
}

// Relies on SDL 1.2 numbering the keypad keys contiguously from SDLK_KP0 to SDLK_KP_EQUALS.
bool is_keypad(int sym) { return sym >= SDLK_KP0 && sym <= SDLK_KP_EQUALS; }

}  // namespace

KeyPress translate_key(int sym, int mod, int unicode) {
  const bool num_lock = (mod & KMOD_NUM) != 0;
  // For example, Up (scan 72) gives code 72*256 = 18432 and the text of a zero byte followed by
  // byte 72.
  if (const int scan = extended_scan(sym, num_lock)) {
    return {scan * 256, std::string{'\0', static_cast<char>(scan)}};
  }
  // Without Num Lock the rest of the keypad's digit keys type nothing.
  if (!num_lock && is_keypad(sym) && sym <= SDLK_KP9) return {};
  // A character of 0, or one above 255, gives code 0, so the key is ignored.
  if (unicode > 0 && unicode < 256) return {unicode, std::string(1, static_cast<char>(unicode))};
  return {};
}

void TypedKeyQueue::push(const std::string& key) {
  // A full queue drops the new key and keeps the older ones.
  if (count_ == kCapacity) return;
  // Ring buffer: with first_ 14 and count_ 3, the new key goes into slot (14+3)%15 = 2.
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
  // For example, 560 ms held gives floor(60/30)+1 = 3 repeats, at 500, 530 and 560 ms.
  return static_cast<int>(std::floor((held_ms - kRepeatDelayMs) / kRepeatIntervalMs)) + 1;
}

KeyAction Keyboard::key_down(int sym, int mod, int unicode, double now_ms) {
  // Checked before the pause test, so Ctrl+Pause never pauses and a stop still works while paused.
  if (sym == SDLK_BREAK || (sym == SDLK_PAUSE && (mod & KMOD_CTRL))) return KeyAction::stop;
  // While paused, any key, Pause included, only resumes and is never typed.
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
  // Keys with code 0 never enter the held list or the queue.
  if (key.code == 0) return KeyAction::none;
  // Keeps a single entry per sym, even if a second press arrives without a release.
  if (std::none_of(down_.begin(), down_.end(), [&](const Down& d) { return d.sym == sym; })) {
    down_.push_back({sym, key.code, false});
  }
  queue_.push(key.typed);
  // Without focus the key is typed once but never repeats.
  if (active_) {
    repeat_sym_ = sym;
    repeat_typed_ = key.typed;
    repeat_since_ = now_ms;
    repeats_done_ = 0;
  }
  return KeyAction::none;
}

void Keyboard::key_up(int sym, double now_ms) {
  for (const Down& d : down_) {
    // Only a key that no read ever found held becomes a tap, and each code gets at most one tap.
    if (d.sym != sym || d.seen) continue;
    if (std::none_of(taps_.begin(), taps_.end(), [&](const Tap& t) { return t.code == d.code; })) {
      taps_.push_back({d.code, now_ms});
    }
  }
  std::erase_if(down_, [&](const Down& d) { return d.sym == sym; });
  if (sym == repeat_sym_) repeat_sym_ = -1;
}

void Keyboard::tick(double now_ms) {
  std::erase_if(taps_, [&](const Tap& t) { return now_ms - t.released_ms >= kTapHoldMs; });
  if (repeat_sym_ < 0 || !active_ || paused_) return;
  const int due = repeats_due(now_ms - repeat_since_);
  // Catches up on every repeat due since the press, so a late tick pushes several at once.
  for (; repeats_done_ < due; ++repeats_done_) queue_.push(repeat_typed_);
}

void Keyboard::set_focus(bool active) {
  active_ = active;
  if (!active) repeat_sym_ = -1;
}

// Not const: it marks matching keys as seen and uses up taps.
bool Keyboard::held(int code) {
  bool held = false;
  for (Down& d : down_) {
    if (d.code != code) continue;
    d.seen = true;
    held = true;
  }
  if (held) {
    std::erase_if(taps_, [&](const Tap& t) { return t.code == code; });  // this read saw the key
    return true;
  }
  // Each tap answers exactly one read.
  const auto tap = std::find_if(taps_.begin(), taps_.end(), [&](const Tap& t) { return t.code == code; });
  if (tap == taps_.end()) return false;
  taps_.erase(tap);
  return true;
}

}  // namespace valkore::sdl
