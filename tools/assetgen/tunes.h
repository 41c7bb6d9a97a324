// Tunes written as note lists and played by a small sequencer.
//
// A track is a list of tokens separated by blanks: "A4/2" plays A4 for two
// steps, "-/4" rests four steps, "|" marks a bar and is skipped. A chord list
// gives one chord name a bar ("Am", "F", "G", "E", "Dm", "C7", ...).
#pragma once

#include <string>
#include <vector>

#include "synth.h"

namespace assetgen {

struct Note {
  double start;  // in steps
  double steps;
  std::string name;  // empty for a rest
};
std::vector<Note> parse_track(const std::string& text);
// The notes of a chord name in ascending order, with its root in `octave`.
std::vector<std::string> chord_notes(const std::string& chord, int octave);

// The looping music, the score tune and the game-over jingle.
Buf tune_music();
Buf tune_score();
Buf tune_game_over();

}  // namespace assetgen
