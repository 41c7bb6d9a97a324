#include "game/sections.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace valkore {

namespace {

// Only a cast makes a Section that the list lacks: a fault of the program,
// never of the player. Carrying on in some other section would hide it.
[[noreturn]] void impossible_section(Section s) {
  std::fprintf(stderr, "valkore: no section %d\n", static_cast<int>(s));
  std::abort();
}

}  // namespace

const char* section_name(Section s) {
  switch (s) {
#define SECTION(name) \
  case Section::name: \
    return #name;
#include "game/sections.def"
#undef SECTION
  }
  impossible_section(s);
}

Section run_section(Section s) {
  statement();  // the head of every section and frame is a statement boundary
  switch (s) {
#define SECTION(name) \
  case Section::name: \
    return name();
#include "game/sections.def"
#undef SECTION
  }
  impossible_section(s);
}

void run_game() {
  try {
    Section s = Section::screen_setup;
    for (;;) s = run_section(s);
  } catch (const GameStop&) {
    // the stop unwinds the game thread to here
  }
}

}  // namespace valkore
