// The hall of fame: the ten best scores, best first, kept in memory in
// `hof_score` and on disk in datavalkore/score.txt. hof_load (a start-up
// section, declared in game/sections.h) reads the file once; every game ends
// with hof_insert and hof_save; the attract sequence and the end screen draw
// the page with hof_page_draw.
#pragma once

#include "game/stages/stage_frame.h"

namespace valkore {

// The file the table is read from and written to.
inline constexpr const char* kScoreFile = "datavalkore/score.txt";

// Ranks `score`: hof_rank becomes the first place whose entry it strictly
// exceeds (11 for none), and the lower entries move down one place.
void hof_insert();

// Writes the ten entries back to the file, one number text a line.
void hof_save();

// One frame's hall-of-fame page (clear, stars with the given fall, logo,
// title, the ten entries right-aligned on column 32), with "<" beside the
// entry of hof_rank when with_marker. It neither paces nor presents.
void hof_page_draw(StarFall fall, bool with_marker);

}  // namespace valkore
