// Replays: the real game on the headless host, driven by a script of key
// presses, typed keys, screen shots, screen digests and dumps of the game
// state, with every sound operation and error box printed. Shared by
// valkore-replay, the autoplayer and the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "game/sections.h"
#include "platform/headless/headless_host.h"
#include "tools/stage_start/stage_start.h"

namespace valkore::replay {

// A key as a script names it: left, right, space, esc, pause or one
// character. kPauseKey stands for Pause, which has no key code.
inline constexpr int kPauseKey = -1;
std::optional<int> key_from_name(const std::string& name);
std::string key_name(int code);

struct Action {
  enum class Kind { press, release, type, shot, screen, dump };
  int line = 0;  // script line, which also orders actions of one frame
  Kind kind = Kind::press;
  long first = 0, last = 0;  // the frames after which it runs: first, first + step, ... up to last
  long step = 1;
  int key = 0;
  std::string text;                // type: the characters; shot: the file
  std::vector<std::string> names;  // dump: the values (all when empty)
};

// Where a `start` line begins the play: the stage start of `stage` at
// `level` in a new game (StageWay::new_game), with the generator's state
// of a `seed` line.
using Start = StageStart;

// The largest state of the game's random generator (it counts modulo 2^24).
inline constexpr int64_t kMaxSeed = 16777215;

struct Script {
  std::optional<Start> start;  // none: the program's own start
  std::filesystem::path root;  // empty: a temporary copy of the data
  bool answer_yes = true;
  long frames = -1;  // -1: until the game ends the program
  std::vector<Action> actions;
};

struct ScriptError {
  int line = 0;
  std::string message;
};

// Parses a script; relative paths are taken from the current directory.
// Returns the first bad line.
std::optional<ScriptError> parse_script(std::istream& in, Script& script);

// The data directory a run copies when the script names no root: the one
// beside the running program, else the source tree's.
std::filesystem::path default_data_dir();

// A folder that stands for the program's folder: the given root, or a fresh
// temporary folder holding a copy of the data directory, removed again when
// this object goes.
class RunRoot {
 public:
  explicit RunRoot(const std::filesystem::path& root);
  ~RunRoot();
  RunRoot(const RunRoot&) = delete;
  RunRoot& operator=(const RunRoot&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool temporary_ = false;
};

// The Assets field that holds a sound handle ("snd_..."), or the number.
std::string sound_field_name(int handle);

// Prints `frame F` and the named values (every value when none are named).
void dump(std::FILE* out, long frame, const std::vector<std::string>& names);

// Writes the screen image as a PNG in its palette colours; false on failure.
bool write_png(const std::filesystem::path& file, const Image& image);

// The digest of a screen line: 64-bit FNV-1a over the image's palette
// indices, row by row, then the red, green and blue bytes of the 256
// palette entries. Any one changed byte changes it.
uint64_t screen_digest(const Image& image, const Palette& palette);

// Runs the game once under `host` with the working directory set to
// `root` (restored afterwards) until the game stops: from the program's
// start (run_game()), or from the stage start of `start` (start_stage,
// the new-game way), where `at_start` is called first. Returns the frames
// presented.
int run_game_in(HeadlessHost& host, const std::filesystem::path& root, const std::optional<Start>& start = {},
                const std::function<void()>& at_start = {});

// The floor that memory sets on `frames` frames: the seconds that plain
// fills of the bytes a frame writes take, the 320 by 300 image and the
// doubled 640 by 600 32-bit surface (the best of five rounds of 1000 fills).
double memory_floor_seconds(int frames);

struct Options {
  bool timedemo = false;
  std::FILE* out = stdout;  // the printed record (not used by a timedemo)
};

// Plays a parsed script; returns the exit status (0, or 1 when a shot could
// not be written or the root could not be entered).
int run_script(const Script& script, const Options& options);

}  // namespace valkore::replay
