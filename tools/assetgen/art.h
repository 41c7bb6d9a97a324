// Pixel art as text: each file under art/ holds a colour legend and one or
// more named grids, one character a pixel.
//
//   # comment
//   legend
//   .  0    empty (black)
//   W  15   white
//   picture riduva.gif
//   ...W...
//   end
//
// A legend line maps one character to a VGA palette index; a later legend in
// the same file adds to or replaces entries. Every row of a grid must have
// the same length.
//
//   picture alienvert.png = alienbleu.png   the rows of an earlier picture of
//                                           the file, in the current legend
//   picture grosalien.png mirror 28         the rows give the left half; the
//                                           right half is its mirror image
//                                           (an odd width shares the middle column)
//   picture dr.png mirror 50 scale 2        each cell drawn 2 by 2 pixels
#pragma once

#include <map>
#include <string>

#include "canvas.h"

namespace assetgen {

using ArtBook = std::map<std::string, Canvas>;

// Reads every *.txt of `dir` (in name order); throws std::runtime_error with
// the file and line on a malformed grid or an unknown character.
ArtBook read_art(const std::string& dir);
// Parses one file's text (for tests); `where` names it in errors.
void parse_art(const std::string& text, const std::string& where, ArtBook& book);

}  // namespace assetgen
