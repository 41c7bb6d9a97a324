/*
 * Plays a parsed replay script on the headless host and prints what happened. parse_script turns
 * each line into a Script setting (start, seed, root, answer, frames) or a frame-scheduled Action,
 * checking values and names up front. run_script builds a RunRoot, hooks a ReplayHost's present,
 * wait, sound and box callbacks, and runs the game through run_game_in with the working directory
 * switched to that root. Every presented frame, counted from the start point, runs its due
 * actions: key input, PNG shots, screen digests and state dumps. A GameStop ends the run at the
 * frame limit; a timedemo prints only timings set against memory_floor_seconds.
 */
#include "tools/replay/replay.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <system_error>

#include "game/sections.h"
#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore::replay {

namespace fs = std::filesystem;

// --- keys --------------------------------------------------------------------

std::optional<int> key_from_name(const std::string& name) {
  if (name == "left") return kKeyLeft;
  if (name == "right") return kKeyRight;
  if (name == "space") return kKeySpace;
  if (name == "esc") return kKeyEsc;
  if (name == "pause") return kPauseKey;
  // Any other single character is its own key code, read as unsigned so bytes above 127 stay
  // positive.
  if (name.size() == 1) return static_cast<unsigned char>(name[0]);
  return std::nullopt;
}

std::string key_name(int code) {
  switch (code) {
    case kKeyLeft:
      return "left";
    case kKeyRight:
      return "right";
    case kKeySpace:
      return "space";
    case kKeyEsc:
      return "esc";
    case kPauseKey:
      return "pause";
    default:
      // Codes other than the five named keys turn back into one character, the inverse of the
      // single-character case of key_from_name.
      return std::string(1, static_cast<char>(code));
  }
}

// --- parsing -------------------------------------------------------------------

namespace {

// Strips only spaces, tabs and carriage returns (left by CRLF files); a line of nothing else
// becomes empty.
std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The text after the first `words` words of a line.
std::string rest_after(const std::string& line, int words) {
  // Skips `words` words and returns the trimmed remainder with its inner spacing kept, e.g. "at 5
  // type hello  world" with 3 gives "hello  world"; a line of `words` words or fewer gives "".
  size_t p = 0;
  for (int w = 0; w < words; ++w) {
    p = line.find_first_not_of(" \t", p);
    if (p == std::string::npos) return "";
    p = line.find_first_of(" \t", p);
    if (p == std::string::npos) return "";
  }
  return trim(line.substr(p));
}

std::optional<long> parse_count(const std::string& s) {
  // Accepts only plain decimal digits, so a sign, a blank or a negative number is rejected; at
  // most 12 digits are allowed.
  if (s.empty() || s.size() > 12 ||
      !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stol(s);
}

}  // namespace

std::optional<ScriptError> parse_script(std::istream& in, Script& script) {
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    auto fail = [&](const std::string& message) { return ScriptError{number, message}; };
    // Everything from the first '#' on is a comment; a line left empty after trimming is skipped.
    const std::string line = trim(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // Safe because the trimmed line is not empty, so the split yields at least one word.
    const std::string& command = w[0];

    if (command == "start") {
      if (script.start) return fail("start comes only once");
      // A start must precede every at line, since frames of actions are counted from the start
      // point.
      if (!script.actions.empty()) return fail("start comes before every at");
      const auto level = w.size() == 3 ? parse_count(w[1]) : std::nullopt;
      const auto stage = w.size() == 3 ? parse_count(w[2]) : std::nullopt;
      if (!level || !stage) return fail("start takes a level and a stage");
      if (*level < 1 || *level > 5) return fail("start: level " + w[1] + " is not 1 to 5");
      if (*stage < 1 || *stage > 8) return fail("start: stage " + w[2] + " is not 1 to 8");
      // The seed is left unset here and filled only by a later seed line.
      script.start = Start{static_cast<int>(*level), static_cast<int>(*stage), std::nullopt};
    } else if (command == "seed") {
      if (!script.start) return fail("seed comes after start");
      if (script.start->seed) return fail("seed comes only once");
      const auto seed = w.size() == 2 ? parse_count(w[1]) : std::nullopt;
      if (!seed || *seed > kMaxSeed) return fail("seed takes a number from 0 to " + std::to_string(kMaxSeed));
      script.start->seed = *seed;
    } else if (command == "root") {
      if (w.size() < 2) return fail("root needs a folder");
      // Made absolute now because during the run the working directory is the run root, where a
      // relative path would point elsewhere.
      script.root = fs::absolute(rest_after(line, 1));
    } else if (command == "answer") {
      if (w.size() != 2 || (w[1] != "yes" && w[1] != "no")) return fail("answer takes yes or no");
      script.answer_yes = w[1] == "yes";
    } else if (command == "frames") {
      const auto n = w.size() == 2 ? parse_count(w[1]) : std::nullopt;
      if (!n) return fail("frames takes a number of frames");
      script.frames = *n;
    } else if (command == "at") {
      if (w.size() < 3) return fail("at takes a frame and a command");
      Action a;
      a.line = number;
      // Frame syntax: "7" gives 7 to 7 step 1; "10-40/10" gives frames 10, 20, 30, 40; "5/2" is
      // rejected because a step needs a range.
      const size_t slash = w[1].find('/');
      const std::string range = w[1].substr(0, slash);
      const size_t dash = range.find('-');
      const auto first = parse_count(range.substr(0, dash));
      // With no dash the range is the single frame `first`; "-5" fails because its first part is
      // empty.
      const auto last = dash == std::string::npos ? first : parse_count(range.substr(dash + 1));
      const auto step =
          slash == std::string::npos ? std::optional<long>(1) : parse_count(w[1].substr(slash + 1));
      if (!first || !last || !step || (slash != std::string::npos && dash == std::string::npos)) {
        return fail("bad frame '" + w[1] + "' (a frame F, a range F-G or every S-th frame of one, F-G/S)");
      }
      if (*last < *first) return fail("frame range " + range + " ends before it starts");
      if (*step == 0) return fail("frame step " + w[1] + " is 0");
      a.first = *first;
      a.last = *last;
      a.step = *step;
      const std::string& what = w[2];
      if (what == "press" || what == "release") {
        if (w.size() != 4) return fail(what + " takes one key");
        const auto key = key_from_name(w[3]);
        if (!key) return fail("unknown key '" + w[3] + "' (left, right, space, esc, pause or one character)");
        a.kind = what == "press" ? Action::Kind::press : Action::Kind::release;
        a.key = *key;
      } else if (what == "type") {
        a.kind = Action::Kind::type;
        // The text is taken from the raw line so its spaces are kept, unlike the split words.
        a.text = rest_after(line, 3);
        if (a.text.empty()) return fail("type needs a text");
      } else if (what == "shot") {
        a.kind = Action::Kind::shot;
        const std::string file = rest_after(line, 3);
        if (file.empty()) return fail("shot needs a file");
        // Absolute for the same reason as root: shots are written while the working directory is
        // the run root.
        a.text = fs::absolute(file).string();
      } else if (what == "screen") {
        if (w.size() != 3) return fail("screen takes nothing more");
        a.kind = Action::Kind::screen;
      } else if (what == "dump") {
        a.kind = Action::Kind::dump;
        a.names.assign(w.begin() + 3, w.end());
        for (const std::string& name : a.names) {
          // Names are checked here so that dump can look them up at run time without failing.
          if (!find_field(name)) return fail("unknown value '" + name + "'");
        }
      } else {
        return fail("unknown command 'at F " + what + "' (press, release, type, shot, screen or dump)");
      }
      script.actions.push_back(std::move(a));
    } else {
      return fail("unknown command '" + command + "' (start, seed, root, answer, frames or at)");
    }
  }
  return std::nullopt;
}

// --- the folder of a run ---------------------------------------------------------

fs::path default_data_dir() {
  std::error_code ec;
  // Linux only: /proc/self/exe names the running program; any error just moves on to the built and
  // then the source data folder.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && fs::is_directory(exe.parent_path() / "datavalkore")) return exe.parent_path() / "datavalkore";
  if (fs::is_directory(VALKORE_BUILT_DATA)) return VALKORE_BUILT_DATA;
  return VALKORE_SOURCE_DATA;
}

// A given root is used as it is: nothing is copied into it and it is not removed afterwards.
RunRoot::RunRoot(const fs::path& root) {
  if (!root.empty()) {
    path_ = root;
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "valkore-replay-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern holds the new folder's name afterwards.
  if (!::mkdtemp(pattern.data())) {
    throw fs::filesystem_error("cannot make a temporary folder",
                               std::error_code(errno, std::generic_category()));
  }
  path_ = pattern;
  temporary_ = true;
  const fs::path data = default_data_dir();
  // When no data folder exists the temporary folder stays empty, and the game runs without data.
  if (fs::is_directory(data)) {
    fs::copy(data, path_ / "datavalkore", fs::copy_options::recursive);
    // The hall of fame as shipped, not as a player of the built program
    // left it, so that a replay plays the same game on every machine.
    const fs::path shipped = fs::path(VALKORE_SOURCE_DATA) / "score.txt";
    if (fs::is_regular_file(shipped)) {
      fs::copy_file(shipped, path_ / "datavalkore" / "score.txt", fs::copy_options::overwrite_existing);
    }
  }
}

RunRoot::~RunRoot() {
  // Only a folder this object made is removed; errors while removing are ignored so the destructor
  // does not throw.
  if (temporary_) {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
}

// --- records ---------------------------------------------------------------------

std::string sound_field_name(int handle) {
  for (const FieldRef& f : world_fields()) {
    // Only scalar fields (last == 0) named snd_... are candidates; the first whose value equals
    // the handle wins.
    if (f.last == 0 && f.name.starts_with("snd_") && to_int(*f.value) == handle) return f.name;
  }
  return std::to_string(handle);
}

void dump(std::FILE* out, long frame, const std::vector<std::string>& names) {
  std::fprintf(out, "frame %ld\n", frame);
  auto print = [out](const FieldRef& f) {
    // A scalar prints as name=value; an array prints one name(i)=value line for each i from 1 to
    // last, so indices are 1-based.
    if (f.last == 0) {
      std::fprintf(out, "%s=%.9g\n", f.name.c_str(), static_cast<double>(*f.value));
    } else {
      for (int i = 1; i <= f.last; ++i) {
        std::fprintf(out, "%s(%d)=%.9g\n", f.name.c_str(), i, static_cast<double>(f.slot(i)));
      }
    }
  };
  if (names.empty()) {
    for (const FieldRef& f : world_fields()) print(f);
  } else {
    // Relies on parse_script having checked every name with find_field, so the lookup is
    // dereferenced directly.
    for (const std::string& name : names) print(*find_field(name));
  }
}

namespace {

// libpng reports errors by longjmp: nothing here has a destructor to skip.
bool write_png_rows(std::FILE* fp, int width, int height, const uint8_t* pixels) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns nonzero when libpng jumps back on an error; the structures are then freed and
  // false returned.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, fp);
  // An 8-bit palette image: one byte per pixel, so each row is `width` bytes of the pixel buffer.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colors[256];
  // Colours come from vga_palette(), not from the palette of the last presented frame.
  const Palette& palette = vga_palette();
  for (int i = 0; i < 256; ++i) colors[i] = {palette[i].r, palette[i].g, palette[i].b};
  png_set_PLTE(png, info, colors, 256);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<size_t>(y) * width);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(const fs::path& file, const Image& image) {
  Image blank;  // before the game has made its screen: all colour 0
  const Image* img = &image;
  // Any image not exactly the screen size, such as one not made yet, is written as a screen-sized
  // image of colour 0.
  if (image.width != kScreenWidth || image.height != kScreenHeight) {
    blank.width = kScreenWidth;
    blank.height = kScreenHeight;
    blank.pixels.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
    img = &blank;
  }
  std::FILE* fp = std::fopen(file.c_str(), "wb");
  if (!fp) return false;
  const bool ok = write_png_rows(fp, img->width, img->height, img->pixels.data());
  // Closes the file whatever happened and reports false if either the writing or the close failed.
  return std::fclose(fp) == 0 && ok;
}

uint64_t screen_digest(const Image& image, const Palette& palette) {
  // The 64-bit FNV-1a offset basis; the multiplier below is the matching FNV prime. Width and
  // height are not mixed in.
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](uint8_t byte) {
    h ^= byte;
    h *= 1099511628211ull;
  };
  for (const uint8_t p : image.pixels) mix(p);
  for (const Rgb& c : palette) {
    mix(c.r);
    mix(c.g);
    mix(c.b);
  }
  return h;
}

// --- running -------------------------------------------------------------------

namespace {

// The headless host that also keeps the palette of the last presented
// frame, and tells of every wait of the game.
class ReplayHost : public HeadlessHost {
 public:
  std::function<void()> on_wait;
  const Palette& last_palette() const { return palette_; }

  void present(const Image& screen, const Palette& palette) override {
    // Keeps the palette before forwarding so a screen record can pair the last frame with its own
    // colours.
    palette_ = palette;
    HeadlessHost::present(screen, palette);
  }
  void sleep_ms(double ms) override {
    // Called before every wait, which is how run_script sees the game waiting before its first
    // frame.
    if (on_wait) on_wait();
    HeadlessHost::sleep_ms(ms);
  }

 private:
  // Starts as vga_palette() so last_palette() is valid before any frame is presented.
  Palette palette_ = vga_palette();
};

}  // namespace

int run_game_in(HeadlessHost& host, const fs::path& root, const std::optional<Start>& start,
                const std::function<void()>& at_start) {
  const fs::path home = fs::current_path();
  // Every relative path the game uses then resolves inside the run root.
  fs::current_path(root);
  try {
    if (start) {
      try {
        Section s = start_stage(host, *start, StageWay::new_game, at_start);
        // run_section hands back the next section forever; only a GameStop leaves this loop.
        for (;;) s = run_section(s);
      } catch (const GameStop&) {
        // as run_game() ends
      }
    } else {
      run_game();
    }
  } catch (...) {
    // The working directory is restored on every exception too, then the exception is passed on.
    fs::current_path(home);
    throw;
  }
  fs::current_path(home);
  // The count includes any frames presented before the start point.
  return host.frames_presented();
}

double memory_floor_seconds(int frames) {
  // The fastest way this machine writes the bytes of a frame: memset of the
  // image and of the surface (a loop of 32-bit stores is about half as fast).
  std::vector<uint8_t> image(static_cast<size_t>(kScreenWidth) * kScreenHeight);
  std::vector<uint32_t> surface(static_cast<size_t>(kScreenWidth) * kScreenHeight * 4);
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < 1000; ++f) {
      std::memset(image.data(), f & 0xFF, image.size());
      std::memset(surface.data(), f & 0xFF, surface.size() * sizeof(uint32_t));
      // Keep every fill: the buffers count as read here.
      asm volatile("" : : "r"(image.data()), "r"(surface.data()) : "memory");
    }
    // Each round's time divided by 1000 is the time of one frame's fills; the smallest of five
    // rounds is kept.
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 1000);
  }
  return best * frames;
}

int run_script(const Script& script, const Options& options) {
  // A timedemo prints no record: out stays null and every printing path below checks it.
  std::FILE* out = options.timedemo ? nullptr : options.out;
  int status = 0;

  // The actions of one frame run in script order.
  std::map<long, std::vector<const Action*>> single;
  std::vector<const Action*> ranges;
  bool screen_at_0 = false;
  for (const Action& a : script.actions) {
    // One-frame actions are found by map lookup; ranges are tested against every frame.
    if (a.first == a.last) {
      single[a.first].push_back(&a);
    } else {
      ranges.push_back(&a);
    }
    // Any screen action whose first frame is 0, single or range, turns on the wait hook below.
    screen_at_0 = screen_at_0 || (a.kind == Action::Kind::screen && a.first == 0);
  }

  RunRoot root(script.root);
  // A root given by the script may not exist; the run stops here with status 1.
  if (!fs::is_directory(root.path())) {
    std::fprintf(stderr, "valkore-replay: no folder %s\n", root.path().c_str());
    return 1;
  }
  ReplayHost host;
  host.set_answer(script.answer_yes);
  host.set_convert_frames(options.timedemo);
  auto print_screen = [out](long frame, const Image& image, const Palette& palette) {
    std::fprintf(out, "screen %ld %016llx\n", frame,
                 static_cast<unsigned long long>(screen_digest(image, palette)));
  };

  auto run_actions = [&](long frame) {
    std::vector<const Action*> now;
    if (auto it = single.find(frame); it != single.end()) now = it->second;
    for (const Action* a : ranges) {
      // Runs when the frame lies in the range and is a whole number of steps past its first, e.g.
      // 10-40/10 matches 30 but not 25.
      if (a->first <= frame && frame <= a->last && (frame - a->first) % a->step == 0) now.push_back(a);
    }
    // Merged single and range actions run in script line order, one action per line.
    std::sort(now.begin(), now.end(), [](const Action* x, const Action* y) { return x->line < y->line; });
    for (const Action* a : now) {
      switch (a->kind) {
        case Action::Kind::press:
          if (a->key == kPauseKey) {
            host.press_pause();
          } else {
            host.press(a->key);
          }
          break;
        case Action::Kind::release:
          // Releasing pause does nothing, since pause is sent only as a press.
          if (a->key != kPauseKey) host.release(a->key);
          break;
        case Action::Kind::type:
          host.type(a->text);
          break;
        case Action::Kind::shot:
          // The shot takes the game's current image, not the last presented frame.
          if (!write_png(a->text, screen_image())) {
            std::fprintf(stderr, "valkore-replay: cannot write %s\n", a->text.c_str());
            status = 1;
          }
          break;
        case Action::Kind::screen:
          // Before the first frame the waits print the screen (below).
          if (out && host.frames_presented() > 0) print_screen(frame, host.last_frame(), host.last_palette());
          break;
        case Action::Kind::dump:
          if (out) dump(out, frame, a->names);
          break;
      }
    }
  };

  // Frames count from the start point: before it (the way to a `start`)
  // no action runs and no sound is printed; a box there counts as frame 0.
  bool counting = !script.start;
  int origin = 0;
  host.on_present = [&](int frame) {
    if (!counting) return;
    run_actions(frame - origin);
    // Stops after the actions of the limit frame have run, e.g. frames 100 ends at relative frame
    // 100; -1 never stops.
    if (script.frames >= 0 && frame - origin >= script.frames) throw GameStop{};
  };
  if (out && screen_at_0) {
    // Before the first frame the game only waits with the screen shown (the
    // check screen): a screen at frame 0 is the screen of every such wait.
    host.on_wait = [&] {
      // Uses the current image and the default palette because no frame, and so no presented
      // palette, exists yet.
      if (counting && host.frames_presented() == 0) print_screen(0, screen_image(), vga_palette());
    };
  }
  if (out) {
    static const char* const kOps[] = {"play", "loop", "stop"};
    host.on_sound = [&](const HeadlessHost::SoundEvent& e) {
      if (!counting) return;
      std::fprintf(out, "sound %d %s %s\n", e.frame - origin, kOps[static_cast<int>(e.op)],
                   sound_field_name(e.handle).c_str());
    };
    host.on_box = [&](const HeadlessHost::BoxEvent& e) {
      // A box before the start point is recorded as frame 0.
      std::fprintf(out, "box %d %d %d %s\n", counting ? e.frame - origin : 0, e.number, e.line,
                   e.description.c_str());
    };
  }

  const auto start = std::chrono::steady_clock::now();
  reset_world();
  platform_start(&host);
  if (script.start) {
    run_game_in(host, root.path(), script.start, [&] {
      // Frames counted from here on are relative to the ones already presented on the way to the
      // stage.
      origin = host.frames_presented();
      counting = true;
      run_actions(0);
      // A limit of 0 ends the run at the start point; run_game_in catches this GameStop.
      if (script.frames == 0) throw GameStop{};
    });
  } else {
    run_actions(0);
    // With no start and a limit of 0 the game never runs: only the frame-0 actions happen.
    if (script.frames != 0) run_game_in(host, root.path());
  }
  // The timing includes reset_world, platform startup and the whole run, but not the floor
  // measured afterwards.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const int frames = host.frames_presented() - origin;
  if (out) {
    std::fprintf(out, "end %d\n", frames);
  } else {
    // Without a record the timedemo line goes to options.out, guarding against a zero duration in
    // the fps.
    std::fprintf(options.out, "timedemo %d frames %.3f s %.1f fps\n", frames, seconds,
                 seconds > 0 ? frames / seconds : 0.0);
    const double floor = memory_floor_seconds(frames);
    // frame/floor is how many times slower a real frame is than the plain memory fills of one
    // frame.
    std::fprintf(options.out, "floor %d fills %.3f s %.1f fps, frame/floor %.2f\n", frames, floor,
                 floor > 0 ? frames / floor : 0.0, floor > 0 ? seconds / floor : 0.0);
  }
  std::fflush(options.out);
  // Only a failed shot makes the status 1 here; exceptions from the run pass on to the caller.
  return status;
}

}  // namespace valkore::replay
