// The replay tool: script parsing and its errors, the printed record, shots,
// and the program itself run end to end.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/state/state.h"
#include "platform/core/inspect.h"
#include "platform/headless/headless_host.h"
#include "platform/platform.h"
#include "tests/support/files.h"
#include "tools/replay/replay.h"

namespace valkore {
namespace {

namespace fs = std::filesystem;
using replay::Action;

// Wraps the text in a stream so tests can give scripts inline; the returned optional is empty when
// every line parsed, and otherwise holds the first bad line's number and message.
std::optional<replay::ScriptError> parse(const std::string& text, replay::Script& script) {
  std::istringstream in(text);
  return replay::parse_script(in, script);
}

TEST(ReplayScript, BadLinesGiveTheirNumberAndAMessage) {
  struct Case {
    std::string text;
    int line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"frames 10\nfly away\n", 2, "unknown command 'fly'"},
      {"frames\n", 1, "frames takes a number"},
      {"frames -3\n", 1, "frames takes a number"},
      {"frames 12x\n", 1, "frames takes a number"},
      {"answer maybe\n", 1, "answer takes yes or no"},
      {"root\n", 1, "root needs a folder"},
      {"# fine\n\nat\n", 3, "at takes a frame"},
      {"at 5\n", 1, "at takes a frame"},
      {"at x press space\n", 1, "bad frame 'x'"},
      {"at 9-4 dump\n", 1, "ends before it starts"},
      {"at 4- dump\n", 1, "bad frame '4-'"},
      {"at 1 press\n", 1, "press takes one key"},
      {"at 1 release up\n", 1, "unknown key 'up'"},
      {"at 1 press a b\n", 1, "press takes one key"},
      {"at 1 type\n", 1, "type needs a text"},
      {"at 1 shot   # no file\n", 1, "shot needs a file"},
      {"at 1 dump score no_such_value\n", 1, "unknown value 'no_such_value'"},
      {"at 1 jump\n", 1, "unknown command 'at F jump'"},
      {"start 1\n", 1, "start takes a level and a stage"},
      {"start one 1\n", 1, "start takes a level and a stage"},
      {"start 1 2 3\n", 1, "start takes a level and a stage"},
      {"start 0 1\n", 1, "level 0 is not 1 to 5"},
      {"start 6 1\n", 1, "level 6 is not 1 to 5"},
      {"start 1 0\n", 1, "stage 0 is not 1 to 8"},
      {"start 5 9\n", 1, "stage 9 is not 1 to 8"},
      {"frames 9\nstart 1 1\nstart 2 1\n", 3, "start comes only once"},
      {"at 0 press space\nstart 1 1\n", 2, "start comes before every at"},
      {"seed 5\nstart 1 1\n", 1, "seed comes after start"},
      {"start 1 1\nseed 5\nseed 6\n", 3, "seed comes only once"},
      {"start 1 1\nseed 16777216\n", 2, "seed takes a number from 0 to 16777215"},
      {"start 1 1\nseed -1\n", 2, "seed takes a number"},
      {"start 1 1\nseed\n", 2, "seed takes a number"},
      {"at 4/2 screen\n", 1, "bad frame '4/2'"},
      {"at 1-9/ screen\n", 1, "bad frame '1-9/'"},
      {"at 1-9/x screen\n", 1, "bad frame '1-9/x'"},
      {"at 1-9/0 screen\n", 1, "step 1-9/0 is 0"},
      {"at 9-1/2 screen\n", 1, "range 9-1 ends before it starts"},
      {"at 1 screen now\n", 1, "screen takes nothing more"},
  };
  // A fresh Script for each case, so fields filled by an earlier case cannot change how the next
  // one parses.
  for (const Case& c : cases) {
    replay::Script script;
    const auto error = parse(c.text, script);
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(error->line, c.line) << c.text;
    EXPECT_NE(error->message.find(c.message), std::string::npos) << c.text << " -> " << error->message;
  }
}

// One script with every command. The comment line, the root, answer and frames lines and the
// trailing "# ..." give no actions, so the nine at lines give the nine actions.
TEST(ReplayScript, ParsesEveryCommand) {
  replay::Script script;
  const auto error = parse(
      "# a whole script\n"
      "root some/folder   # the program's folder\n"
      "answer no\n"
      "frames 600\n"
      "at 0 press space\n"
      "at 12 release left\n"
      "at 3 press pause\n"
      "at 3 press x\n"
      "at 7 type s and s \n"
      "at 40-45 dump score hof_score\n"
      "at 50 dump\n"
      "at 60 shot out/last.png\n"
      "at 0-90/9 screen\n",
      script);
  ASSERT_FALSE(error) << error->message;
  EXPECT_EQ(script.root, fs::current_path() / "some/folder");
  EXPECT_FALSE(script.answer_yes);
  EXPECT_EQ(script.frames, 600);
  // Actions keep the order of the file, not of their frames: actions[1] is frame 12 and actions[2]
  // frame 3.
  ASSERT_EQ(script.actions.size(), 9u);
  const Action& press = script.actions[0];
  EXPECT_EQ(press.kind, Action::Kind::press);
  EXPECT_EQ(press.key, kKeySpace);
  EXPECT_EQ(press.first, 0);
  EXPECT_EQ(script.actions[1].key, kKeyLeft);
  EXPECT_EQ(script.actions[1].kind, Action::Kind::release);
  EXPECT_EQ(script.actions[2].key, replay::kPauseKey);
  EXPECT_EQ(script.actions[3].key, 'x');
  // The type text loses its trailing space ("s and s " becomes "s and s") but keeps the spaces
  // inside.
  EXPECT_EQ(script.actions[4].text, "s and s");
  const Action& range = script.actions[5];
  EXPECT_EQ(range.first, 40);
  EXPECT_EQ(range.last, 45);
  EXPECT_EQ(range.names, (std::vector<std::string>{"score", "hof_score"}));
  EXPECT_TRUE(script.actions[6].names.empty());
  EXPECT_EQ(script.actions[7].kind, Action::Kind::shot);
  EXPECT_EQ(script.actions[7].text, (fs::current_path() / "out/last.png").string());
  EXPECT_EQ(script.actions[7].line, 12);
  // A range without "/N" has step 1, while "0-90/9" gives step 9.
  EXPECT_EQ(range.step, 1);
  const Action& screen = script.actions[8];
  EXPECT_EQ(screen.kind, Action::Kind::screen);
  EXPECT_EQ(screen.first, 0);
  EXPECT_EQ(screen.last, 90);
  EXPECT_EQ(screen.step, 9);
}

TEST(ReplayScript, StartNamesALevelAndAStage) {
  replay::Script script;
  ASSERT_FALSE(parse("frames 10\nstart 5 8  # the last landing\nat 3 dump\n", script));
  ASSERT_TRUE(script.start);
  EXPECT_EQ(script.start->level, 5);
  EXPECT_EQ(script.start->stage, 8);
  EXPECT_FALSE(script.start->seed);
  replay::Script plain;
  ASSERT_FALSE(parse("frames 10\n", plain));
  EXPECT_FALSE(plain.start);
  replay::Script seeded;
  ASSERT_FALSE(parse("start 2 3\nat 1 dump\nseed 16777215\n", seeded));
  EXPECT_EQ(seeded.start->seed, 16777215);
}

// A round trip: each name gives a code whose name is that same name, and letters keep their case,
// so "s" and "S" are different keys.
TEST(ReplayKeys, NamesAndCodesMatch) {
  for (const char* name : {"left", "right", "space", "esc", "pause", "s", "S", "1"}) {
    const auto code = replay::key_from_name(name);
    ASSERT_TRUE(code) << name;
    EXPECT_EQ(replay::key_name(*code), name);
  }
  EXPECT_EQ(replay::key_from_name("space"), kKeySpace);
  EXPECT_EQ(replay::key_from_name("esc"), kKeyEsc);
  EXPECT_EQ(replay::key_from_name("right"), kKeyRight);
  // Names that are not keys, the empty one too, give no code.
  EXPECT_FALSE(replay::key_from_name("enter"));
  EXPECT_FALSE(replay::key_from_name(""));
}

// The memory stream grows its own malloc'd buffer, and buffer and size are final only after
// fclose. That is why the text is copied after closing and the buffer freed last.
std::string capture(const std::function<void(std::FILE*)>& write) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  write(out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// reset_world runs before and after, so the values set on g here reach no other test. Values print
// with nine significant digits, and a name for an array prints every slot from 1 to 10, the zero
// slots too.
TEST(ReplayRecord, DumpsByNameWithNineDigits) {
  reset_world();
  g.score = 1234.5;
  g.player_x = 0.1;  // stored as a float: 0.100000001
  g.hof_score(1) = 1000;
  g.hof_score(10) = -7;
  const std::string text = capture([](std::FILE* out) {
    replay::dump(out, 3, {"score", "player_x", "hof_score"});
  });
  std::string want = "frame 3\nscore=1234.5\nplayer_x=0.100000001\nhof_score(1)=1000\n";
  for (int i = 2; i <= 9; ++i) want += "hof_score(" + std::to_string(i) + ")=0\n";
  want += "hof_score(10)=-7\n";
  EXPECT_EQ(text, want);

  // Without names: every value in the order of the records, every slot.
  const std::string all = capture([](std::FILE* out) { replay::dump(out, 0, {}); });
  // With no names the dump follows the order of world_fields, score then high_score first, and
  // slots are numbered from 1: star_x(100) is there, star_x(0) is not.
  EXPECT_EQ(all.rfind("frame 0\nscore=1234.5\nhigh_score=0\n", 0), 0u);
  EXPECT_NE(all.find("\nstar_x(100)=0\n"), std::string::npos);
  EXPECT_EQ(all.find("star_x(0)"), std::string::npos);
  size_t lines = 0;
  // One line per plain field (last == 0) and one per slot of an array field, plus the "frame 0"
  // line.
  for (const FieldRef& f : world_fields()) lines += f.last == 0 ? 1 : f.last;
  EXPECT_EQ(static_cast<size_t>(std::count(all.begin(), all.end(), '\n')), lines + 1);
  reset_world();
}

// The handle is named by the snd_ field of g that holds it; when no field holds it, the number
// itself is printed.
TEST(ReplayRecord, SoundsByTheirAssetsField) {
  reset_world();
  g.snd_shot2 = 2;
  g.snd_music = 7;
  g.snd_background = 24;
  EXPECT_EQ(replay::sound_field_name(2), "snd_shot2");
  EXPECT_EQ(replay::sound_field_name(7), "snd_music");
  EXPECT_EQ(replay::sound_field_name(24), "snd_background");
  EXPECT_EQ(replay::sound_field_name(9), "9");  // no field holds it
  reset_world();
}

// The top row takes all 16 colours, with a corner pixel and colour 40 besides. After the PNG is
// written and loaded back, every pixel must hold the same palette index as before.
TEST(ReplayRecord, ShotsKeepThePaletteColours) {
  HeadlessHost host;
  start_headless(host);
  for (int x = 0; x < kScreenWidth; ++x) set_pixel(x, 0, x % 16);
  set_pixel(319, 299, 15);
  set_pixel(5, 200, 40);
  // The process id in the name keeps test processes running at once from sharing one file.
  const fs::path file = fs::temp_directory_path() / ("valkore-shot-" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(replay::write_png(file, screen_image()));
  const Num handle = load_picture(file.string());
  fs::remove(file);
  // load_picture returns the handle as a Num and picture takes an int; a null result means the
  // load failed.
  const Image* back = picture(static_cast<int>(handle));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->width, kScreenWidth);
  ASSERT_EQ(back->height, kScreenHeight);
  EXPECT_EQ(back->pixels, screen_image().pixels);
}

// --- the program ---------------------------------------------------------------

struct ToolRun {
  // Stays -1 when the tool did not exit by itself, for example when a signal ended it.
  int status = -1;
  std::string out, err;
};

class ReplayProgram : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "tmp"); }

  // Runs valkore-replay with the given arguments, its temporary folders in
  // dir_/tmp.
  ToolRun run(const std::string& args) {
    // Paths are single-quoted so spaces in them survive the shell. Standard output and errors go
    // to files that are read back once the command ends.
    const std::string command = "TMPDIR='" + (dir_ / "tmp").string() + "' '" VALKORE_REPLAY_TOOL "' " + args +
                                " >'" + (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    ToolRun r;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code; WEXITSTATUS takes the code only from a
    // normal exit.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read(dir_ / "out");
    r.err = read(dir_ / "err");
    return r;
  }
  // Every call overwrites the same dir_/script.replay and returns its path quoted for the command
  // line.
  std::string script(const std::string& text) {
    const fs::path file = dir_ / "script.replay";
    std::ofstream(file) << text;
    return "'" + file.string() + "'";
  }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  testing::TempFolder folder_;
  // dir_ refers to folder_'s path, and folder_ is declared first so that it exists when dir_ is
  // bound.
  const fs::path& dir_ = folder_.path();
};

TEST_F(ReplayProgram, ABadScriptStopsWithStatus2) {
  const ToolRun bad = run(script("frames 5\n\nat 2 press nothing\n"));
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("script.replay:3: unknown key 'nothing'"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.out, "");

  EXPECT_EQ(run("").status, 2);
  EXPECT_EQ(run("--fast " + script("frames 1\n")).status, 2);
  const ToolRun missing = run("'" + (dir_ / "none.replay").string() + "'");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}

// The dumps are written out of frame order, but the record prints them by frame: a "frame N" line,
// then the names in their listed order. The 1-2 range prints at both frames.
TEST_F(ReplayProgram, PlaysAScriptAndPrintsItsRecord) {
  const ToolRun r =
      run(script("frames 6\n"
                 "at 4 dump lives score\n"
                 "at 1-2 dump stage\n"
                 "at 0 dump level\n"
                 "at 6 shot " +
                 (dir_ / "six.png").string() + "\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> out = lines(r.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "end 6");
  // The dumps, in frame order, each value by its name.
  std::vector<std::string> dumps;
  // Anything else is a sound operation or an error box.
  auto is_record = [](const std::string& l) {
    // A sound line must name play, loop or stop and an snd_ field; a box line needs frame, number,
    // line and text. Each scan width is one less than its buffer, leaving room for the terminator.
    char op[8], field[64], text[128];
    int frame, number, line;
    if (std::sscanf(l.c_str(), "sound %d %7s %63s", &frame, op, field) == 3) {
      return (std::string(op) == "play" || std::string(op) == "loop" || std::string(op) == "stop") &&
             std::string(field).starts_with("snd_");
    }
    return std::sscanf(l.c_str(), "box %d %d %d %127[^\n]", &frame, &number, &line, text) == 4;
  };
  for (const std::string& l : out) {
    // A value line keeps only its name before '=', so the test does not depend on what the game
    // computes.
    if (l.starts_with("frame ") || l.find('=') != std::string::npos) {
      dumps.push_back(l.substr(0, l.find('=')));
    } else if (l != "end 6") {
      EXPECT_TRUE(is_record(l)) << l;
    }
  }
  EXPECT_EQ(dumps, (std::vector<std::string>{"frame 0", "level", "frame 1", "stage", "frame 2", "stage",
                                             "frame 4", "lives", "score"}));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "six.png"));
  // The temporary copy of the data is gone.
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

// The record from a start point, without the lines of its dumps' values.
TEST_F(ReplayProgram, StartCountsFramesFromTheStageStart) {
  const ToolRun r =
      run(script("start 3 2\n"
                 "frames 2\n"
                 "at 0 dump level stage lives score music_on takeoff_timer stage_countdown\n"
                 "at 2 dump stage_countdown enemy_count\n"));
  // The exact record: the frame 0 dump with takeoff_timer 308, stage 2's entry sound at frame 0,
  // then frame 2's dump and the end.
  ASSERT_EQ(r.status, 0) << r.err;
  // Frame 0 is where the take-off leaves a new game at level 3 (its
  // 307 frames and the attract frame before it are not counted); the stage
  // start follows, with stage 2's entry sound, and its first two frames.
  EXPECT_EQ(r.out,
            "frame 0\nlevel=3\nstage=2\nlives=3\nscore=0\nmusic_on=0\ntakeoff_timer=308\nstage_countdown=0\n"
            "sound 0 play snd_anxiety\n"
            "frame 2\nstage_countdown=498\nenemy_count=36\n"
            "end 2\n");

  // Error boxes on the way to the start (here: no data at all) count as
  // frame 0, those of the stage after it as their frames (the boxes of
  // drawing stage frame 2 come after frame 1).
  fs::create_directories(dir_ / "root");
  // root comes after start here and points at an empty folder, so the game finds no data and
  // raises boxes on the way to the stage.
  const ToolRun boxes = run(script("start 1 1\nroot " + (dir_ / "root").string() + "\nframes 2\n"));
  ASSERT_EQ(boxes.status, 0) << boxes.err;
  std::vector<std::string> out = lines(boxes.out);
  ASSERT_GE(out.size(), 3u);
  EXPECT_TRUE(out.front().starts_with("box 0 258 ")) << out.front();  // Invalid handle
  // The line before the end is a box of frame 1, from the drawing of stage frame 2.
  EXPECT_TRUE(out[out.size() - 2].starts_with("box 1 ")) << out[out.size() - 2];
  EXPECT_EQ(out.back(), "end 2");

  // With frames 0 only the frame 0 dump and "end 0" are printed.
  const ToolRun none = run(script("start 1 1\nframes 0\nat 0 dump stage\n"));
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "frame 0\nstage=1\nend 0\n");
}

// `start 1 1` is the stage a new game reaches when Space starts it at the
// first attract frame: every value alike at the stage's first frame and
// 300 frames on, keys and sounds shifted by the 308 frames before it.
TEST_F(ReplayProgram, StartIsTheStageANewGameReaches) {
  // Game frame 309 is start frame 1, a shift of 308, so the keys at 409 and 450 match the ones at
  // 101 and 142.
  const ToolRun game =
      run(script("frames 609\nat 0 press space\nat 2 release space\n"
                 "at 409 press left\nat 450 release left\nat 450 press space\n"
                 "at 309 dump\nat 609 dump\n"));
  const ToolRun start =
      run(script("start 1 1\nframes 301\n"
                 "at 101 press left\nat 142 release left\nat 142 press space\n"
                 "at 1 dump\nat 301 dump\n"));
  ASSERT_EQ(game.status, 0) << game.err;
  ASSERT_EQ(start.status, 0) << start.err;
  // From the stage's first frame on, the two records differ only by the
  // frame numbers.
  auto from_stage = [](const std::string& record, int shift) {
    // Drops everything before the first "frame" line and takes the shift from the frame numbers of
    // frame, sound and end lines, so the two records can be compared line for line.
    std::string out;
    bool on = false;
    for (const std::string& l : lines(record)) {
      int frame = 0;
      char rest[200] = "";
      if (std::sscanf(l.c_str(), "frame %d", &frame) == 1) {
        on = true;
        out += "frame " + std::to_string(frame - shift) + "\n";
      } else if (std::sscanf(l.c_str(), "sound %d %199[^\n]", &frame, rest) == 2) {
        if (on) out += "sound " + std::to_string(frame - shift) + " " + rest + "\n";
      } else if (std::sscanf(l.c_str(), "end %d", &frame) == 1) {
        out += "end " + std::to_string(frame - shift) + "\n";
      } else if (on) {
        out += l + "\n";
      }
    }
    return out;
  };
  const std::string want = from_stage(game.out, 308);
  // Start frame 142 (game frame 450) fires, so the compared part covers play and not only quiet
  // frames.
  EXPECT_NE(want.find("sound 142 play snd_player_fire"), std::string::npos);
  EXPECT_EQ(from_stage(start.out, 0), want);
}

TEST_F(ReplayProgram, ScreenLinesDigestTheScreenShown) {
  const fs::path shot = dir_ / "thirty.png";
  const ToolRun r =
      run(script("frames 40\nat 0 screen\nat 20-40/10 screen\nat 30 shot " + shot.string() + "\n"));
  // The 20-40/10 range gives screen lines at frames 20, 30 and 40.
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> screens;
  for (const std::string& l : lines(r.out)) {
    if (l.starts_with("screen ")) screens.push_back(l);
  }
  // Before the first frame, one line for each second of the check screen,
  // as each of its lines gets its OK: all different.
  ASSERT_EQ(screens.size(), 8u) << r.out;
  // Screen lines come first, before any other line of the record.
  EXPECT_EQ(lines(r.out).front(), screens[0]);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(screens[i].starts_with("screen 0 ")) << screens[i];
    for (int j = 0; j < i; ++j) EXPECT_NE(screens[i], screens[j]);
  }
  EXPECT_TRUE(screens[5].starts_with("screen 20 "));
  EXPECT_TRUE(screens[7].starts_with("screen 40 "));
  // "screen 20 " and "screen 40 " are both ten characters, so substr(10) leaves just the digests.
  EXPECT_NE(screens[5].substr(10), screens[7].substr(10));

  // Frame 30's line is the digest of the screen its shot holds, in 16 hex digits.
  HeadlessHost host;
  // A fresh headless host to load the shot. The digest of the loaded picture, zero-padded to 16
  // hex digits, must equal frame 30's line, so the screen line and the shot hold the same pixels.
  start_headless(host);
  const Image* back = picture(static_cast<int>(load_picture(shot.string())));
  ASSERT_NE(back, nullptr);
  char want[40];
  std::snprintf(want, sizeof want, "screen 30 %016llx",
                static_cast<unsigned long long>(replay::screen_digest(*back, vga_palette())));
  EXPECT_EQ(screens[6], want);
}

// One changed pixel at the start, middle or end changes the digest. So does one bit of palette
// entry 255, which no pixel here uses, so the whole palette counts, not only the colours shown.
TEST(ReplayScreenDigest, EveryPixelAndPaletteEntryCounts) {
  Image image;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.pixels.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
  const Palette palette = vga_palette();
  const uint64_t plain = replay::screen_digest(image, palette);
  for (const size_t at : {size_t{0}, image.pixels.size() / 2, image.pixels.size() - 1}) {
    Image changed = image;
    changed.pixels[at] = 1;
    EXPECT_NE(replay::screen_digest(changed, palette), plain) << at;
  }
  Palette other = palette;
  other[255].b ^= 1;
  EXPECT_NE(replay::screen_digest(image, other), plain);
}

// The generator's state at the stage start of a new game's `start 1 1`.
int64_t state_at_stage_start() {
  // Runs the game in this process to the start 1 1 stage. The callback reads the generator state
  // and throws GameStop so the run goes no further; seed stays -1 if it is never called.
  replay::RunRoot root({});
  HeadlessHost host;
  reset_world();
  platform_start(&host);
  int64_t seed = -1;
  replay::run_game_in(host, root.path(), replay::Start{1, 1, std::nullopt}, [&] {
    seed = core::random_seed();
    throw GameStop{};
  });
  return seed;
}

// The dumps at frame 0 show the way to the stage; those at frame 1 show stars and colours drawn
// from the generator.
TEST_F(ReplayProgram, SeedIsTheGeneratorStateAtTheStageStart) {
  const std::string rest = "frames 1\nat 0 dump level stage takeoff_timer\nat 1 dump star_x enemy_color\n";
  const ToolRun plain = run(script("start 1 1\n" + rest));
  const int64_t state = state_at_stage_start();
  const ToolRun same = run(script("start 1 1\nseed " + std::to_string(state) + "\n" + rest));
  const ToolRun other = run(script("start 1 1\nseed 1\n" + rest));
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(other.status, 0) << other.err;
  // Without a seed, the state the way there leaves.
  EXPECT_EQ(same.out, plain.out);
  // Another seed: the same way there, other stars and colours from the
  // stage start on.
  const size_t stage = plain.out.find("frame 1\n");
  // Up to the "frame 1" line the records match, so the seed does not change the way there; from
  // that line on, seed 1 gives other values.
  ASSERT_NE(stage, std::string::npos);
  EXPECT_EQ(other.out.substr(0, stage), plain.out.substr(0, stage));
  EXPECT_NE(other.out.substr(stage), plain.out.substr(stage));
}

// With "answer no" and no data, the run must end at its first box instead of running all 5000
// frames.
TEST_F(ReplayProgram, AnsweringNoEndsTheGameAtTheFirstBox) {
  // An empty folder for the program: the data directory is missing.
  fs::create_directories(dir_ / "root");
  const ToolRun r = run(script("root " + (dir_ / "root").string() + "\nanswer no\nframes 5000\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = lines(r.out);
  ASSERT_GE(out.size(), 2u);
  std::vector<std::string> boxes;
  for (const std::string& l : out) {
    if (l.starts_with("box ")) boxes.push_back(l);
  }
  ASSERT_EQ(boxes.size(), 1u) << r.out;
  EXPECT_EQ(out[out.size() - 2], boxes[0]);
  // The box's frame is the word after "box ", whose four characters are skipped.
  const std::string frame = boxes[0].substr(4, boxes[0].find(' ', 4) - 4);
  EXPECT_EQ(out.back(), "end " + frame);
}

// In timedemo mode the dump and the key press print nothing. The trailing %c must read '\n', so
// nothing follows "fps" on the first line.
TEST_F(ReplayProgram, TimedemoPrintsOnlyItsMeasure) {
  const ToolRun r = run("--timedemo " + script("frames 40\nat 3 dump\nat 5 press space\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  int frames = 0;
  double seconds = -1, fps = -1;
  char tail = 0;
  EXPECT_EQ(std::sscanf(r.out.c_str(), "timedemo %d frames %lf s %lf fps%c", &frames, &seconds, &fps, &tail),
            4)
      << r.out;
  EXPECT_EQ(frames, 40);
  EXPECT_GE(seconds, 0);
  EXPECT_GT(fps, 0);
  EXPECT_EQ(tail, '\n');
  // Then the floor that memory sets on as many frames, and the ratio.
  const size_t second = r.out.find('\n') + 1;
  // The second line measures 40 fills, one per frame, and the ratio of frame time to that floor.
  int fills = 0;
  double floor_seconds = -1, floor_fps = -1, ratio = -1;
  EXPECT_EQ(std::sscanf(r.out.c_str() + second, "floor %d fills %lf s %lf fps, frame/floor %lf", &fills,
                        &floor_seconds, &floor_fps, &ratio),
            4)
      << r.out;
  EXPECT_EQ(fills, 40);
  EXPECT_GT(floor_fps, 0);
  EXPECT_GT(ratio, 0);
  // Two newlines: the record holds only the two measure lines.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
}

}  // namespace
}  // namespace valkore
