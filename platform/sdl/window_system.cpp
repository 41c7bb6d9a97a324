/*
 * Under the x11 driver, gives SDL 1.2 two things it lacks. An Xlib I/O error handler writes a
 * chosen message and ends the process with a chosen status. A wrapper around Xlib's KeyPress
 * conversion records each press's keycode and modifier state in a 64-entry buffer under
 * notes_mutex. key_press_modifiers later claims the oldest note with a matching keycode, drops it
 * and every older note, and rebuilds SDL's Alt and Ctrl bits from the X state. note_key_presses
 * needs SDL to have a window, since it reaches the display through SDL_GetWMInfo, and it installs
 * the wrapper only once.
 */
#include "platform/sdl/window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <mutex>

// Last, for XESetWireToEvent: its min and max macros would break the
// headers above.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace valkore::sdl {

namespace {

// False when SDL gives no driver name, so every x11-only step is skipped.
bool under_x11() {
  char name[32] = {};
  return SDL_VideoDriverName(name, sizeof name) && std::strcmp(name, "x11") == 0;
}

const char* lost_message = "";
int lost_status = 1;

// Uses only write and _exit, and never returns, so the process ends here with lost_status rather
// than through Xlib's own exit.
int on_display_lost(Display*) {
  (void)!write(STDERR_FILENO, lost_message, std::strlen(lost_message));
  (void)!write(STDERR_FILENO, "\n", 1);
  _exit(lost_status);
}

// The last key presses the X server reported, oldest first.
struct PressNote {
  unsigned keycode = 0;
  unsigned state = 0;
};
std::mutex notes_mutex;
std::array<PressNote, 64> notes;
size_t notes_count = 0;

// When the buffer is full, the oldest note is shifted out, so the newest 64 presses are kept.
void note(unsigned keycode, unsigned state) {
  std::lock_guard lock(notes_mutex);
  if (notes_count == notes.size()) {
    std::move(notes.begin() + 1, notes.end(), notes.begin());
    --notes_count;
  }
  notes[notes_count++] = {keycode, state};
}

// Xlib's own conversion of key presses from the wire, wrapped: SDL reads the
// event after it, in the same order.
using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
WireToEvent xlib_key_press = nullptr;

// Xlib's conversion runs first; a press is noted only when Xlib kept the event and it is a
// KeyPress.
Bool noting_key_press(Display* display, XEvent* event, xEvent* wire) {
  const Bool kept = xlib_key_press(display, event, wire);
  if (kept && event->type == KeyPress) note(event->xkey.keycode, event->xkey.state);
  return kept;
}

}  // namespace

std::span<const char* const> display_drivers() {
  static constexpr const char* kDrivers[] = {"x11", "dga", "fbcon", "directfb"};
  return kDrivers;
}

void end_program_when_display_lost(const char* message, int status) {
  if (!under_x11()) return;
  lost_message = message;
  lost_status = status;
  XSetIOErrorHandler(on_display_lost);
}

void note_key_presses() {
  // A non-null xlib_key_press means the wrapper is already in place; installing it again would
  // save the wrapper itself as Xlib's conversion.
  if (!under_x11() || xlib_key_press) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return;
  Display* display = info.info.x11.display;
  // The swap happens under SDL's own display lock, so SDL cannot be converting events while it is
  // made.
  info.info.x11.lock_func();
  xlib_key_press = XESetWireToEvent(display, KeyPress, noting_key_press);
  info.info.x11.unlock_func();
}

int key_press_modifiers(int scancode, int sdl_mod) {
  std::lock_guard lock(notes_mutex);
  // Searches oldest first. For example, with five notes and a match at index 2, notes 3 and 4 move
  // to 0 and 1 and the count becomes 5 - 3 = 2.
  for (size_t i = 0; i < notes_count; ++i) {
    if (notes[i].keycode != static_cast<unsigned>(scancode)) continue;
    const unsigned state = notes[i].state;
    std::move(notes.begin() + static_cast<ptrdiff_t>(i) + 1,
              notes.begin() + static_cast<ptrdiff_t>(notes_count), notes.begin());
    notes_count -= i + 1;
    // Both sides' Alt and Ctrl are cleared first; X's Mod1Mask and ControlMask come back as left
    // Alt and left Ctrl.
    int mod = sdl_mod & ~(KMOD_ALT | KMOD_CTRL);
    if (state & Mod1Mask) mod |= KMOD_LALT;
    if (state & ControlMask) mod |= KMOD_LCTRL;
    return mod;
  }
  return sdl_mod;
}

}  // namespace valkore::sdl
