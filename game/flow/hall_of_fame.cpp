#include "game/flow/hall_of_fame.h"

#include <string>

#include "game/sections.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore {

Section hof_load() {
  for (g.i = 1; g.i <= 10; g.i += 1) g.hof_score(g.i) = 1100 - 100 * g.i;
  open_file(kScoreFile, FileMode::read, 1);
  // Every read replaces its default, also a failed one (which gives 0).
  for (g.i = 1; g.i <= 10; g.i += 1) g.hof_score(g.i) = read_number_from_file(1);
  close_file(1);
  return Section::load_sounds;
}

void hof_insert() {
  g.hof_rank = 11;
  for (g.i = 1; g.i <= 10; g.i += 1) {
    if (g.score > g.hof_score(g.i) && g.hof_rank > g.i) g.hof_rank = g.i;
  }
  if (g.hof_rank == 11) return;
  // Move the entries below the new place down one, from the bottom up; the
  // old tenth drops out.
  for (g.i = 10; g.i >= g.hof_rank + 1; g.i -= 1) g.hof_score(g.i) = g.hof_score(g.i - 1);
  g.hof_score(g.hof_rank) = g.score;
}

void hof_save() {
  open_file(kScoreFile, FileMode::write, 1);
  for (g.i = 1; g.i <= 10; g.i += 1) write_text_to_file(1, g.hof_score(g.i));
  close_file(1);
}

void hof_page_draw(StarFall fall, bool with_marker) {
  clear_screen(0);
  starfield_step(fall);
  draw_image(g.img_studio_logo, 40, 80);
  set_text_cursor(2, 15);
  print_text("HALL OF FAME");
  for (g.i = 1; g.i <= 10; g.i += 1) {
    const std::string t = number_to_text(g.hof_score(g.i));
    // Right-aligned: the last character of every entry falls in column 32.
    set_text_cursor(g.i + 4, 33 - static_cast<double>(t.size()));
    print_text(t + " ");
    if (with_marker && g.i == g.hof_rank) {
      set_text_cursor(g.i + 4, 35);
      print_text("<", true);
    }
  }
}

}  // namespace valkore
