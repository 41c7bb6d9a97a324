/*
 * Sets up and drives one stage of the game on a headless host for tests. restart gives a fresh
 * host and a zeroed world, then load_art writes solid one-colour pictures and one WAV into a
 * temporary folder once per program and loads them, in an Art list's order, into the game's
 * picture and sound fields, so a screen pixel's palette index names the picture drawn there.
 * start_stage, frame, frames, frames_until and run then step sections. digest, upcoming_draws and
 * the pixel, colour, sound and text queries read state back without changing it;
 * RandomMirror::sync takes one number from the game's generator.
 */
#include "tests/support/stage_fixture.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "game/stages/stage_frame.h"
#include "platform/core/inspect.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/sounds.h"
#include "tests/support/text.h"
#include "tools/stage_start/stage_start.h"

namespace valkore::testing {

namespace fs = std::filesystem;

namespace {

// The picture and sound files of this test program, written once.
const fs::path& art_folder() {
  // Created on the first call and kept until the program ends, so every art set and every restart
  // share one folder of files.
  static const TempFolder folder;
  return folder.path();
}

// Files are named by size and colour, e.g. 15, 10, 40 gives p15x10_40.png. An existing file is
// reused, so pictures of equal size and colour load the same file, even when they come from
// different art sets.
std::string picture_file(int w, int h, int colour) {
  const fs::path path = art_folder() / ("p" + std::to_string(w) + "x" + std::to_string(h) + "_" +
                                        std::to_string(colour) + ".png");
  if (!fs::exists(path)) write_solid_png(path.string(), w, h, static_cast<uint8_t>(colour));
  return path.string();
}

// One WAV serves every sound field; it is written on the first call only.
std::string sound_file() {
  const fs::path path = art_folder() / "sound.wav";
  if (!fs::exists(path)) write_wav(path);
  return path.string();
}

// Palette indices whose colour no lower index shares, so that a picture of
// that colour is matched to exactly that index. The clear and text colours
// (0, 7, 12, 15) are left out.
std::vector<int> distinct_colours() {
  std::vector<int> out;
  const Palette& p = vga_palette();
  // Starting at 1 keeps index 0 out. Each candidate is compared with every lower index, including
  // the skipped 7, 12 and 15, so a colour equal to one of those is dropped as well.
  for (int i = 1; i < 256; ++i) {
    if (i == 7 || i == 12 || i == 15) continue;
    bool unique = true;
    for (int j = 0; j < i; ++j) unique = unique && !(p[j] == p[i]);
    if (unique) out.push_back(i);
  }
  return out;
}

}  // namespace

const Art& coloured_aliens_art() {
  static const Art art = [] {
    const struct {
      const char* field;
      int w, h;
    } specs[] = {
        {"img_player(1)", 15, 10},      {"img_player(2)", 15, 10},     {"img_shot(1)", 3, 6},
        {"img_shot(2)", 3, 6},          {"img_enemy_shot", 3, 6},      {"img_saucer", 16, 8},
        {"img_explosion(1)", 16, 16},   {"img_explosion(2)", 16, 16},  {"img_explosion(3)", 16, 16},
        {"img_explosion(4)", 16, 16},   {"img_explosion(5)", 16, 16},  {"img_alien_blue(1)", 11, 8},
        {"img_alien_blue(2)", 11, 8},   {"img_alien_green(1)", 11, 8}, {"img_alien_green(2)", 11, 8},
        {"img_alien_red(1)", 11, 8},    {"img_alien_red(2)", 11, 8},   {"img_alien_yellow(1)", 11, 8},
        {"img_alien_yellow(2)", 11, 8}, {"img_moon", 320, 105},        {"img_pad", 60, 16},
    };
    // Pictures take the distinct colours in list order, the first picture getting the lowest. at
    // throws std::out_of_range if the palette has fewer distinct colours than the 21 entries. None
    // of the pictures is keyed.
    const std::vector<int> colours = distinct_colours();
    Art a;
    size_t next = 0;
    for (const auto& s : specs) a.push_back({{s.field}, s.w, s.h, colours.at(next++), false});
    return a;
  }();
  return art;
}

const Art& big_aliens_art() {
  using namespace big_aliens_colour;
  // Built once, on the first call. Every picture is keyed and has a fixed index from
  // big_aliens_colour; the five explosion frames take consecutive indices from kExplosion1.
  static const Art art = {
      {{"img_player(1)"}, 15, 14, kPlayer, true},
      {{"img_player(2)"}, 15, 14, kPlayer, true},
      {{"img_shot(1)"}, 3, 8, kPlayerShot, true},
      {{"img_shot(2)"}, 3, 8, kPlayerShot, true},
      {{"img_explosion(1)"}, 31, 31, kExplosion1, true},
      {{"img_explosion(2)"}, 31, 31, kExplosion1 + 1, true},
      {{"img_explosion(3)"}, 31, 31, kExplosion1 + 2, true},
      {{"img_explosion(4)"}, 31, 31, kExplosion1 + 3, true},
      {{"img_explosion(5)"}, 31, 31, kExplosion1 + 4, true},
      {{"img_big_alien(1)"}, 28, 28, kBigAlien1, true},
      {{"img_big_alien(2)"}, 28, 28, kBigAlien2, true},
      {{"img_big_alien_shot"}, 3, 6, kBigShot, true},
      {{"img_enemy_shot"}, 2, 7, kEnemyShot, true},
      {{"img_saucer"}, 16, 14, kSaucer, true},
      {{"img_alien_a"}, 9, 10, kAlienA, true},
      {{"img_alien_b"}, 9, 10, kAlienB, true},
      {{"img_alien_right(1)"}, 9, 10, kRight1, true},
      {{"img_alien_right(2)"}, 9, 10, kRight2, true},
      {{"img_alien_left(1)"}, 9, 10, kLeft1, true},
      {{"img_alien_left(2)"}, 9, 10, kLeft2, true},
      {{"img_alien_core(1)"}, 9, 10, kCore1, true},
      {{"img_alien_core(2)"}, 9, 10, kCore2, true},
  };
  return art;
}

const Art& boss_art() {
  using namespace boss_colour;
  static const Art art = [] {
    // Everything no boss stage draws shares one 1 by 1 picture.
    Art a = {{{"img_title", "img_big_alien(1)", "img_big_alien(2)", "img_saucer", "img_big_alien_shot",
               "img_item", "img_moon", "img_pad", "img_studio_logo", "img_doctor", "img_doctor_win"},
              1,
              1,
              kOther,
              true},
             {{"img_player(1)"}, 15, 14, kPlayer, true},
             {{"img_player(2)"}, 15, 14, kPlayer, true},
             {{"img_alien_a"}, 9, 10, kArmoured, true},
             {{"img_alien_b"}, 9, 10, kArmoured + 1, true}};
    // Both animation frames of each alien kind share one colour, so a pixel tells the kind but not
    // the frame. All frame 1 entries are pushed before the frame 2 entries, which fixes their
    // loading order and so their handles.
    for (const std::string f : {"(1)", "(2)"}) {
      a.push_back({{"img_alien_right" + f}, 9, 10, kArmoured + 2, true});
      a.push_back({{"img_alien_left" + f}, 9, 10, kArmoured + 3, true});
      a.push_back({{"img_alien_core" + f}, 9, 10, kArmoured + 4, true});
      a.push_back({{"img_shot" + f}, 1, 1, kShot, true});
      a.push_back({{"img_alien_blue" + f}, 11, 11, kAlien, true});
      a.push_back({{"img_alien_green" + f}, 11, 11, kAlien + 1, true});
      a.push_back({{"img_alien_red" + f}, 11, 11, kAlien + 2, true});
      a.push_back({{"img_alien_yellow" + f}, 11, 11, kAlien + 3, true});
    }
    a.push_back({{"img_enemy_shot"}, 1, 1, kEnemyShot, true});
    // Explosion frame f gets kExplosion1 + f - 1, e.g. frame 3 gets index 62.
    for (int f = 1; f <= 5; ++f)
      a.push_back({{"img_explosion(" + std::to_string(f) + ")"}, 1, 1, kExplosion1 + f - 1, true});
    const std::vector<ArtPicture> rest = {
        {{"img_final_boss(1)"}, 237, 109, kFinalBoss1, true},
        {{"img_final_boss(2)"}, 237, 109, kFinalBoss2, true},
        {{"img_barrier(1)"}, 45, 5, kBarrier1, true},
        {{"img_barrier(2)"}, 45, 5, kBarrier2, true},
        {{"img_mothership(1)"}, 151, 106, kMothership1, true},
        {{"img_mothership(2)"}, 151, 106, kMothership2, true},
        // The overlays are not keyed, as in the game.
        {{"img_reactor_left"}, 11, 11, kReactorLeft, false},
        {{"img_reactor_center"}, 10, 11, kReactorCenter, false},
        {{"img_reactor_right"}, 10, 10, kReactorRight, false},
        {{"img_bullet(1)"}, 1, 1, kBullet1, true},
        {{"img_bullet(2)"}, 1, 1, kBullet2, true},
        {{"img_green_bullet"}, 1, 1, kGreenBullet, true},
    };
    // The bosses, barriers, overlays and bullets load last, after every alien, shot and explosion.
    a.insert(a.end(), rest.begin(), rest.end());
    return a;
  }();
  return art;
}

// Splits at the first '('. The part before it names the field, and stoi reads the digits after it,
// stopping at ')'. So "img_player(2)" gives slot 2 of img_player, and "img_saucer" gives the
// field's single value. An unknown field throws std::runtime_error; a non-numeric index makes stoi
// throw.
Num& field_slot(const std::string& name) {
  const auto paren = name.find('(');
  const FieldRef* f = find_field(name.substr(0, paren));
  if (f == nullptr) throw std::runtime_error("no field " + name);
  if (paren == std::string::npos) return *f->value;
  return f->slot(std::stoi(name.substr(paren + 1)));
}

// Pictures load first, in the art's order, then the sounds, so handles follow that order. Every
// field a picture lists receives the same handle.
void load_art(const Art& art) {
  for (const ArtPicture& p : art) {
    const Num handle = load_picture(picture_file(p.width, p.height, p.colour));
    // Only keyed pictures get colour 0 set transparent, and this happens before the handle is
    // stored in any field.
    if (p.keyed) set_transparent_color(handle, 0);
    for (const std::string& field : p.fields) field_slot(field) = handle;
  }
  const std::string wav = sound_file();
  // Each sound field gets its own load_sound call of the one WAV, so sound handles are handed out
  // in world_fields order.
  for (const FieldRef& f : world_fields()) {
    if (f.name.starts_with("snd_")) *f.value = load_sound(wav);
  }
}

int pixel(const Image& img, int x, int y) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return -1;
  return img.at(x, y);
}

int count_colour(const Image& img, int colour) {
  int n = 0;
  // Counts by value. A colour outside 0 to 255 never equals a uint8_t pixel, so it gives 0.
  for (uint8_t p : img.pixels) n += p == colour;
  return n;
}

// The hash depends on order: fields in world_fields order, then sound events in recorded order,
// then the presented frame count. Any changed value, any extra event or any reordering is very
// likely to change the result.
uint64_t digest(const HeadlessHost& host) {
  // FNV-1a 64-bit offset basis. mix folds each value in as 8 bytes, lowest byte first, using the
  // FNV 64-bit prime.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    for (int k = 0; k < 8; ++k) {
      h ^= (v >> (8 * k)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  // Takes the raw bits of the number's first 4 bytes rather than its numeric value, so values must
  // match bit for bit. The upper 4 bytes mixed for each value are zero.
  auto bits = [](Num n) {
    uint32_t b;
    std::memcpy(&b, &n.v, 4);
    return b;
  };
  for (const FieldRef& f : world_fields()) {
    // Picture and sound handle fields are left out, so the digest does not depend on which handles
    // the loads returned.
    if (f.name.starts_with("img_") || f.name.starts_with("snd_")) continue;
    // A field whose last is 0 holds a single value. An array field mixes slots 1 to last in order
    // and never mixes slot 0.
    if (f.last == 0) {
      mix(bits(*f.value));
    } else {
      for (int i = 1; i <= f.last; ++i) mix(bits(f.slot(i)));
    }
  }
  for (const auto& e : host.sound_events()) {
    mix(static_cast<uint64_t>(e.frame));
    mix(static_cast<uint64_t>(e.op));
    mix(static_cast<uint64_t>(e.handle));
  }
  mix(static_cast<uint64_t>(host.frames_presented()));
  return h;
}

// seed_ always stays below 2^24. The result therefore lies in [0, 1), and the uint64_t product
// cannot overflow.
double RandomMirror::next() {
  seed_ = (seed_ * 16598013ull + 12820163ull) % 16777216ull;
  return static_cast<double>(seed_) / 16777216.0;
}

std::vector<double> RandomMirror::sync() {
  // Taking this probe moves the game's generator on by one. The mirror then steps until it reaches
  // the same value, so the values it passed are what the game drew since the previous sync, and
  // the mirror ends just past the probe for the next call. E.g. if the game drew twice, the third
  // step matches and two values come back.
  const double probe = random_number();
  std::vector<double> drawn;
  for (int n = 0; n < 100000; ++n) {
    const double v = next();
    if (v == probe) return drawn;
    drawn.push_back(v);
  }
  // After 100000 steps with no match the test is marked failed but keeps running, and every value
  // tried is returned.
  ADD_FAILURE() << "random generator out of step with its mirror";
  return drawn;
}

void drift_keys(HeadlessHost& host, int frame) {
  // Space is pressed on frame 1 and never released.
  if (frame == 1) host.press(kKeySpace);
  // In each 420-frame cycle, right is held from phase 1 to 121 (120 frames), then nothing until
  // 180, then left is held until 400 (220 frames). E.g. frame 421 has phase 1 and presses right
  // again; frame 1 presses both Space and right.
  const int phase = frame % 420;
  if (phase == 1) host.press(kKeyRight);
  if (phase == 121) host.release(kKeyRight);
  if (phase == 180) host.press(kKeyLeft);
  if (phase == 400) host.release(kKeyLeft);
}

// Draws n numbers from the game's generator and then sets the seed back to its saved value,
// leaving the generator where it was.
std::vector<double> upcoming_draws(int n) {
  const int64_t saved = core::random_seed();
  std::vector<double> out;
  for (int k = 0; k < n; ++k) out.push_back(random_number());
  core::set_random_seed(saved);
  return out;
}

// --- the fixture ---------------------------------------------------------------

void StageTest::restart() {
  // Must run before start_headless(host), because learning the glyphs starts the platform on a
  // scratch host. Later calls return at once.
  learn_glyphs();
  host = HeadlessHost();
  section = loop = Section::stage_setup;
  // The platform starts on the fresh host first, so the loads go to it. load_art comes after
  // reset_world, so the handles it stores are the ones left in the fields.
  start_headless(host);
  reset_world();
  load_art(art_);
}

Section StageTest::start_stage(double stage, double level, double lives) {
  // Lives are set before the stage start runs, so the take-off sees them. Stage and level are
  // truncated to int, e.g. stage 2.9 becomes 2.
  g.lives = lives;
  section = loop = valkore::start_stage(
      host, {static_cast<int>(level), static_cast<int>(stage), std::nullopt}, StageWay::direct);
  return loop;
}

bool StageTest::frame() {
  // One section step. Returns true while the returned section is still the stage loop that
  // start_stage recorded.
  section = run_section(section);
  return section == loop;
}

int StageTest::frames(int n) {
  // Returns the 1-based number of the frame that left the loop, e.g. n = 10 with the loop left on
  // the third frame returns 3.
  for (int k = 0; k < n; ++k)
    if (!frame()) return k + 1;
  return n;
}

int StageTest::frames_until(const std::function<bool()>& done, int limit) {
  // The loop check comes before done, so a frame that both leaves the loop and satisfies done
  // returns -k. E.g. leaving on frame 5 gives -5; done holding after frame 4 gives 4.
  for (int k = 1; k <= limit; ++k) {
    if (!frame()) return -k;
    if (done()) return k;
  }
  return 0;
}

// Calls loop_fn directly rather than through run_section, and never updates section or loop. A
// call counts as a frame for each only when the host's presented count changed during that call;
// each receives that call's number.
StageTest::Run StageTest::run(Section (*loop_fn)(), Section self, int max,
                              const std::function<void(int)>& each) {
  int presented = host.frames_presented();
  for (int call = 1; call <= max; ++call) {
    const Section next = loop_fn();
    if (host.frames_presented() != presented) {
      presented = host.frames_presented();
      if (each) each(call);
    }
    // The handover check comes after each, so a presenting call that leaves the loop still reaches
    // each.
    if (next != self) return {next, call};
  }
  return {self, max};
}

void StageTest::empty_formation() {
  g.enemy_count = 0;
  g.enemies_left = 1;
}

void StageTest::clear_formation(double left) {
  // Only slots 1 to 100 are zeroed.
  for (int i = 1; i <= 100; ++i) g.enemy_state(i) = 0;
  g.enemies_left = left;
}

void StageTest::hide_stars() {
  for (int i = 1; i <= 100; ++i) g.star_color(i) = 0;
}

void StageTest::skip_intro() { g.stage_countdown = 1; }

int StageTest::drawn_pixel(double x, double y) const {
  // Reads the screen image, which can hold drawing not yet presented, unlike shown(). Both
  // coordinates go through to_int.
  return screen_image().at(static_cast<int>(to_int(x)), static_cast<int>(to_int(y)));
}

int StageTest::colour(const std::string& field) const {
  // Returns the colour of the first picture that lists the field. In boss_art, many fields share
  // the single kOther picture and so share its colour.
  for (const ArtPicture& p : art_)
    for (const std::string& f : p.fields)
      if (f == field) return p.colour;
  throw std::runtime_error("no picture " + field);
}

int StageTest::explosion_at(int x, int y) const {
  // Frames are tried from 1 to 5, and the first whose colour is at that pixel wins. A point
  // outside the frame reads -1 and gives 0.
  for (int k = 1; k <= 5; ++k) {
    if (pixel(shown(), x, y) == colour("img_explosion(" + std::to_string(k) + ")")) return k;
  }
  return 0;
}

std::vector<HeadlessHost::SoundEvent> StageTest::sounds_of(double handle) const {
  std::vector<HeadlessHost::SoundEvent> out;
  for (const auto& e : host.sound_events()) {
    if (e.handle == static_cast<int>(handle)) out.push_back(e);
  }
  return out;
}

int StageTest::plays(double handle) const {
  int n = 0;
  // Counts only play events, over every recorded frame.
  for (const auto& e : host.sound_events())
    n += e.op == HeadlessHost::SoundOp::play && e.handle == to_int(handle);
  return n;
}

int StageTest::plays(double handle, int frame) const {
  int n = 0;
  for (const auto& e : host.sound_events())
    n += e.op == HeadlessHost::SoundOp::play && e.handle == to_int(handle) && e.frame == frame;
  return n;
}

bool StageTest::text_shown(int row, int column, const std::string& text, int colour) const {
  return text_exactly_at(shown(), row, column, text, colour);
}

void BossStageTest::restart() {
  // The base restart zeroes the world first, so the lives, high score and star speeds set here
  // carry into the test.
  StageTest::restart();
  g.lives = 3;
  g.high_score = 1000;
  for (int i = 1; i <= 100; ++i) g.star_speed(i) = 1.66;
}

}  // namespace valkore::testing
