// Helpers for the robustness tests: a watchdog against hangs, temporary
// folders, a program folder with a small datavalkore/ of our own making, and
// a driver that plays the real game section by section on the headless host
// with seeded random keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/sections.h"
#include "platform/headless/headless_host.h"

namespace valkore::test {

// Ends the test program (SIGALRM) when the test is not done within `seconds`:
// a hang shows as a failed test instead of a stuck run.
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds);
  ~Watchdog();
};

// A fresh folder in the temporary directory, removed with everything in it
// (write access given back first).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The 49 picture files and 23 sound files the game loads, in loading order.
extern const std::vector<std::string> kPictures;
extern const std::vector<std::string> kSounds;
// The pictures that keep the transparent index loading gave them.
bool is_reactor_overlay(const std::string& picture);

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
// A small picture of the kind its name says (.png or .gif): a 10 by 8 block
// with a black border and a transparent corner.
void write_picture(const std::filesystem::path& path);
// A short silent 16-bit stereo WAV.
std::string wav_bytes();
// The table as the game writes it: 1000, 900, ... 100.
std::string default_score_file();

// A program folder made the working directory while it lives, with every
// picture and sound and the default score.txt in datavalkore/.
class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  std::filesystem::path data() const { return dir_.path() / "datavalkore"; }

 private:
  TempDir dir_;
  std::filesystem::path old_;
};

std::vector<int> box_numbers(const HeadlessHost& host, size_t from = 0);

// Plays the real game from screen_setup, one section at a time, on `host`.
// Keys are drawn from a seeded generator after each presented frame (over
// the autoplayer's choice, when asked); the run ends when the game stops
// (Esc, a "No") or after `max_frames`.
struct PlayStats {
  int frames = 0;
  int games = 0;           // game_over sections run
  int max_level = 0;       // the highest level a stage was set up for
  std::vector<int> stages_seen = std::vector<int>(9, 0);  // stage_setup counts by stage
  bool stopped = false;    // the game stopped the program itself
  size_t boxes_at_boot = 0;  // the error boxes of the loading, before the check screen
};

struct PlayOptions {
  uint64_t seed = 1;
  int max_frames = 10000;
  // The autoplayer chooses the held keys (the random key events then come
  // on top of its choice); else they are random alone.
  bool autoplay = false;
  // Chance per frame of each random key event.
  double press_chance = 0.08;
  bool allow_esc = true;
  bool allow_pause = true;
  // At each stage start, with this chance, the level and stage are drawn
  // at random (1..5, 1..8), as a game may reach them, so that a random
  // player visits every stage.
  double warp_chance = 0.5;
  // Every take-off leaves the player one ship, so that games end soon.
  bool one_life = false;
  // Ends the run once this many games have ended and 100 frames of the
  // attract pages that follow have been shown (0: no such end).
  int games = 0;
  // Called after every section with the section that follows.
  std::function<void(Section next)> after_section;
};

PlayStats play(HeadlessHost& host, const PlayOptions& options);

}  // namespace valkore::test
