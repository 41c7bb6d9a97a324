// What the SDL host needs of the window system beneath SDL 1.2: which video
// drivers are a display, the end of the program when the X server goes away,
// and the modifier keys as the X server had them at each key press (SDL's
// own view loses them at every change of input focus, which each switch
// between the window and full screen makes).
#pragma once

#include <span>

namespace valkore::sdl {

// The video drivers that show the picture on a screen, in the order SDL
// tries them (X11 and the Linux framebuffer); SDL's own list goes on to the
// text-terminal drivers (aalib, caca) and dummy, which are used only when
// SDL_VIDEODRIVER names them.
std::span<const char* const> display_drivers();

// Under the x11 driver: when the connection to the X server breaks, writes
// `message` and a line end to stderr and ends the process with `status` at
// once (Xlib would otherwise end it with status 1).
void end_program_when_display_lost(const char* message, int status);

// Under the x11 driver: from now on notes the modifier state of every key
// press the X server reports. With SDL entered only under one lock.
void note_key_presses();
// The SDL modifiers of the key press with this scan code (SDL's keysym
// scancode, the X keycode) as the X server had them, `sdl_mod` with its Alt
// and Ctrl bits replaced; `sdl_mod` unchanged when that press was not noted.
// Consumes the note and every older one.
int key_press_modifiers(int scancode, int sdl_mod);

}  // namespace valkore::sdl
