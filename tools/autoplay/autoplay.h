// The autoplayer: plays the real game on the headless host from the start,
// reading the game state after every presented frame and choosing the keys
// for the next one (dodge what falls, stand under a target, fire when lined
// up; on the moon, brake onto the pad). What it presses is written as a
// replay script that valkore-replay plays back to the same game.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/sections.h"
#include "tools/replay/replay.h"

namespace valkore::autoplay {

// Keys the player holds: bits of kLeft, kRight, kSpace.
inline constexpr int kLeft = 1, kRight = 2, kSpace = 4;

// The strategy: one call after each presented frame, with the section that
// presented it; returns the keys to hold from then on. It reads only the
// game state (g).
class Player {
 public:
  // A sweeping player holds Space in the stages and sweeps right and left
  // in a fixed rhythm, never dodging nor aiming.
  explicit Player(bool sweep = false) : sweep_(sweep) {}
  int choose(Section section);

 private:
  int stage_keys();
  int sweep_keys();
  int landing_keys();
  // What the previous frame showed, for the speeds of shots and enemies.
  struct Seen {
    bool active = false;
    double x = 0, y = 0;
  };
  Seen eshot_[11], enemy_[101], saucer_, fboss_;
  int heading_ = 0;  // -1 or +1 while closing in on the aim, else 0
  int target_ = -1;  // the target aimed at (an id of targets()), kept while it lives
  long attract_frames_ = 0;
  bool sweep_ = false;
  long stage_frames_ = 0;  // the frames of the stages a sweeping player has seen
};

struct Result {
  std::string script;  // the replay script of the game
  long frames = 0;     // frames presented
  bool game_ended = false;
  std::string how;  // what ended the run
  double score = 0;
  int highest_level = 0, highest_stage = 0;  // the furthest point reached
  int ships_lost = 0, landings = 0, crashes = 0;
};

// Plays one game on a fresh copy of the data directory, until the end
// screens hand back to the new game or `max_frames` frames (when above 0)
// have been presented. With `start`, from that stage start (as a replay's
// `start` line and, when it names a seed, its `seed` line; frames counted
// from there) until the first frame after the stage is left: cleared, the
// landing done or the last ship lost.
// `sweep` plays as a sweeping Player.
Result play(long max_frames, const std::optional<replay::Start>& start = {}, bool sweep = false);

}  // namespace valkore::autoplay
