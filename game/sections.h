// The section graph of the game logic. Each section does its work and
// returns the section to run next; a frame-loop section runs one frame per
// call and returns itself, or another section when a test leaves the frame
// early (so the rest of that frame is skipped by construction).
#pragma once

namespace valkore {

// The sections, from the one list in sections.def.
enum class Section {
#define SECTION(name) name,
#include "game/sections.def"
#undef SECTION
};

// The section's name as the code writes it. A value that is no section
// (only a cast can make one) ends the program with a message on stderr.
const char* section_name(Section s);

// Runs one section (one frame of a frame loop) and returns the next. A value
// that is no section ends the program with a message on stderr.
Section run_section(Section s);

// The game thread's whole work: runs the sections from `screen_setup` until
// the stop of the program is requested (GameStop), then returns.
void run_game();

// One function per section, each in the unit of its part of the game
// (game/flow, game/stages).
#define SECTION(name) Section name();
#include "game/sections.def"
#undef SECTION

}  // namespace valkore
