// The platform operations the game calls, and nothing else: the game never
// touches SDL. Most of them are host-free (the indexed screen image, drawing,
// text, number text, random numbers, text files); the few that need the
// outside world go through the Host (platform/host.h).
//
// Every operation is a statement boundary: it first looks at the host's
// shared flag (pause, stop, pending error). A failing operation raises its
// numbered runtime error with the line of the game's call; the host shows
// the error box before the game goes on, and "No" stops the game.
// A stop unwinds the game thread by throwing GameStop up to run_game().
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "platform/num.h"

namespace valkore {

using Loc = std::source_location;

// Thrown by any platform operation once the stop of the program is requested;
// caught only at the top of the game thread.
struct GameStop {};

// --- statement boundary --------------------------------------------------
// Looked at the head of every section and frame (platform operations do it
// themselves).
void statement(const Loc loc = Loc::current());
// Requests the stop of the program (Esc where the game tests it): never returns.
[[noreturn]] void end_program(const Loc loc = Loc::current());

// --- screen ----------------------------------------------------------------
Num create_image(Num width, Num height, const Loc loc = Loc::current());
void set_screen_image(Num handle, const Loc loc = Loc::current());
void request_full_screen(const Loc loc = Loc::current());
// Fills the screen with colour 0 (or the given index) and homes the text cursor.
void clear_screen(Num color = 0, const Loc loc = Loc::current());
void set_pixel(Num x, Num y, Num color, const Loc loc = Loc::current());

// --- pictures and drawing ----------------------------------------------------
// Decodes a PNG or GIF file into a picture in the screen palette; -1 when the
// file cannot be read (no error).
Num load_picture(const std::string& path, const Loc loc = Loc::current());
void set_transparent_color(Num handle, Num index, const Loc loc = Loc::current());
// 1:1 with the top-left corner at (x, y).
void draw_image(Num handle, Num x, Num y, const Loc loc = Loc::current());
// Stretched into the rectangle with corners (x1, y1) and (x2, y2), inclusive.
void draw_image(Num handle, Num x1, Num y1, Num x2, Num y2, const Loc loc = Loc::current());

// --- text ------------------------------------------------------------------
enum class TextDrawMode { opaque, keep_background };
void set_text_draw_mode(TextDrawMode mode, const Loc loc = Loc::current());
void set_text_colors(Num foreground, Num background, const Loc loc = Loc::current());
void set_text_colors(Num foreground, const Loc loc = Loc::current());
// Row 1..18, column 1..40 of the text grid.
void set_text_cursor(Num row, Num column, const Loc loc = Loc::current());
// Prints from the cursor; ends the line unless stay_on_line.
void print_text(std::string_view text, bool stay_on_line = false, const Loc loc = Loc::current());
std::string number_to_text(Num value);

// --- pacing and presentation ---------------------------------------------------
void limit_frame_rate(Num frames_per_second, const Loc loc = Loc::current());
void display_frame(const Loc loc = Loc::current());
void wait_seconds(Num seconds, const Loc loc = Loc::current());

// --- keys --------------------------------------------------------------------
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeySpace = 32;
inline constexpr int kKeyLeft = 19200;   // scan code 75 * 256
inline constexpr int kKeyRight = 19712;  // scan code 77 * 256
bool key_held(Num code, const Loc loc = Loc::current());
// The oldest typed key: one character, a zero byte and the scan code for an
// extended key, or the empty text.
std::string read_key(const Loc loc = Loc::current());

// --- sound -------------------------------------------------------------------
// Handles 2, 3, ... in loading order; 0 when the file cannot be loaded (and
// every operation on 0 does nothing).
Num load_sound(const std::string& path, const Loc loc = Loc::current());
void play_sound(Num handle, const Loc loc = Loc::current());
void loop_sound(Num handle, const Loc loc = Loc::current());
void stop_sound(Num handle, const Loc loc = Loc::current());

// --- random numbers ----------------------------------------------------------
Num random_number(const Loc loc = Loc::current());

// --- text files ----------------------------------------------------------------
enum class FileMode { read, write };
void open_file(const std::string& path, FileMode mode, Num file_number, const Loc loc = Loc::current());
Num read_number_from_file(Num file_number, const Loc loc = Loc::current());
// Writes the number's text, one blank and CR LF.
void write_text_to_file(Num file_number, Num value, const Loc loc = Loc::current());
void close_file(Num file_number, const Loc loc = Loc::current());

}  // namespace valkore
