// The keyboard as the game sees it: SDL key events turned into key codes,
// the held-key set, the typed-key queue of 15 with its auto-repeat, and the
// keys that act on every screen (Pause, Ctrl+Break, Alt+Enter). Pure: the
// SDL host feeds it the events of its event passes.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace valkore::sdl {

// A key's code and the text `read_key` gives for it: one character, or a
// zero byte and the scan code for an extended key. code 0: the key has
// neither (Shift, Ctrl, Caps Lock, ...) and the game never sees it.
struct KeyPress {
  int code = 0;
  std::string typed;
  bool operator==(const KeyPress&) const = default;
};

// sym and mod are SDL 1.2's SDLKey and SDLMod, unicode the character SDL's
// translation gives (0 for none). The keypad's arrow and editing keys count
// as the extended keys while Num Lock is off.
KeyPress translate_key(int sym, int mod, int unicode);

// The typed keys waiting for `read_key`: at most 15, a new key dropped when
// 15 wait.
class TypedKeyQueue {
 public:
  static constexpr size_t kCapacity = 15;
  void push(const std::string& key);
  // The oldest key, or the empty text.
  std::string pop();
  size_t size() const { return count_; }

 private:
  std::string keys_[kCapacity];
  size_t first_ = 0;
  size_t count_ = 0;
};

// Auto-repeat: the last key pressed repeats 500 ms after its press and then
// every 30 ms while it is held.
inline constexpr double kRepeatDelayMs = 500;
inline constexpr double kRepeatIntervalMs = 30;
// How many repeats are due `held_ms` after the press.
int repeats_due(double held_ms);

// How long a tap waits for a read of its key: a few of the game's frames,
// so that a key tapped while the game reads none (the check screen, the
// take-off) is forgotten.
inline constexpr double kTapHoldMs = 100;

// What a key press asks of the host beyond the game's keys.
enum class KeyAction {
  none,
  pause,           // the game holds at its next statement boundary
  resume,          // the key press that ended a pause (it does nothing else)
  stop,            // Ctrl+Break: the program ends
  toggle_display,  // Alt+Enter: the next step of window and full screen
};

class Keyboard {
 public:
  // A key went down (SDL reports a key once per press; repeats come from tick()).
  KeyAction key_down(int sym, int mod, int unicode, double now_ms);
  void key_up(int sym, double now_ms);
  // Appends to the queue the repeats that have come due by now_ms, and
  // forgets the taps no read has taken within kTapHoldMs.
  void tick(double now_ms);
  // Repetition runs only while the window has the input focus and is not
  // minimised; losing either ends the repeat of the key held.
  void set_focus(bool active);

  // True while the key is held, and for one read after a tap: a key
  // pressed and released before any read of its code saw it held (both in
  // one event pass, say) counts as held once, if read within kTapHoldMs of
  // its release.
  bool held(int code);
  std::string read() { return queue_.pop(); }
  bool paused() const { return paused_; }
  size_t queued() const { return queue_.size(); }

 private:
  struct Down {
    int sym;
    int code;
    bool seen;  // a read of its code has found it held
  };
  std::vector<Down> down_;  // the keys held, as pressed
  struct Tap {
    int code;
    double released_ms;
  };
  std::vector<Tap> taps_;  // released before any read saw them
  TypedKeyQueue queue_;
  bool paused_ = false;
  bool active_ = true;
  int repeat_sym_ = -1;
  std::string repeat_typed_;
  double repeat_since_ = 0;
  int repeats_done_ = 0;
};

}  // namespace valkore::sdl
