// The stage fixture: a stage of the real game on the headless host, with the
// game state zeroed, pictures and sounds of our own (the tests never depend
// on the shipped art) and helpers to run frames and look at the screen, the
// sounds and the random draws.
//
// Every picture is a solid block in a palette colour of its own, so that a
// screen pixel tells which picture lies on top there. The picture sets
// (Art) differ by the checks they serve: the coloured aliens' set for the
// stage frame, the stage start, stage 1 and the landing; the big aliens' set
// for stages 3, 4 and 6; the bosses' set for stages 2, 5 and 7, whose bosses
// come at their real sizes and whose shots and explosions are single pixels
// (so that a pixel marks a corner). Every sound field gets a short WAV of its
// own, handles 2 to 24 in loading order, as a full load gives them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/sections.h"
#include "game/state/state.h"
#include "platform/headless/headless_host.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "tests/support/text.h"

namespace valkore::testing {

// One picture loaded into the listed fields ("img_saucer", "img_player(1)").
struct ArtPicture {
  std::vector<std::string> fields;
  int width, height;
  int colour;  // its palette index
  bool keyed;  // transparent colour 0 set after loading, as the game sets it on most pictures
};
// Loaded in this order, which gives the picture handles.
using Art = std::vector<ArtPicture>;

const Art& coloured_aliens_art();
const Art& big_aliens_art();
const Art& boss_art();

// Loads the art's pictures and a short WAV into every sound field.
void load_art(const Art& art);

// The field slot a field name stands for ("img_saucer", "img_player(1)").
Num& field_slot(const std::string& name);

// The pixel at (x, y) of `img`, or -1 outside it.
int pixel(const Image& img, int x, int y);
int count_colour(const Image& img, int colour);

// FNV-1a over every game value (but the picture and sound handles), every
// sound event and the frame count.
uint64_t digest(const HeadlessHost& host);

// The game's generator followed from its start seed: tells which numbers the
// game drew since the last look.
class RandomMirror {
 public:
  // Takes one number from the game's generator (which the game then never
  // sees) and returns the numbers the game drew since the last sync.
  std::vector<double> sync();

 private:
  double next();
  uint64_t seed_ = 327680;
};
// Keys that follow the frame count alone, for scripted plays: Space held
// from frame 1; the ship drifts right and left in a rhythm of 420 frames.
void drift_keys(HeadlessHost& host, int frame);

// The next n numbers random_number() will give, without taking them.
std::vector<double> upcoming_draws(int n);

class StageTest : public ::testing::Test {
 protected:
  StageTest() : StageTest(coloured_aliens_art()) {}
  explicit StageTest(const Art& art) : art_(art) {}

  void SetUp() override { restart(); }

  // A new host, the state zeroed, the pictures and sounds loaded. Also
  // called by table tests, to start each case afresh.
  virtual void restart();

  // The stage start of `stage` at `level` with `lives` ships, as the
  // take-off leaves it, up to the head of its loop; returns the loop.
  Section start_stage(double stage, double level, double lives = 3);

  // One frame of the current section; false once the stage loop has been left.
  bool frame();
  // n frames, stopping early when the loop is left; returns the frames run.
  int frames(int n);
  // Frames until `done` holds after a frame (at most `limit`); returns how
  // many, minus that when the loop was left first, 0 when `done` never held.
  int frames_until(const std::function<bool()>& done, int limit);

  // Runs frames of `loop` until it hands over to another section or `max`
  // calls have run; `each` sees every presented frame. Returns the section it
  // handed over to (or `self` when it never did) and the calls made.
  struct Run {
    Section next;
    int calls;
  };
  Run run(Section (*loop)(), Section self, int max, const std::function<void(int)>& each = {});

  // No alien in play, and the stage never clears.
  static void empty_formation();
  // Every slot gone, `left` aliens still counted, so that the stage is not
  // cleared by anything else.
  static void clear_formation(double left = 1);
  // Stars in colour 0: nothing of them shows on a black screen.
  static void hide_stars();
  // The intro over: the next frame's countdown step brings it to 0.
  static void skip_intro();

  // The last presented frame.
  const Image& shown() const { return host.last_frame(); }
  // The screen as the game drew it into the screen image (presented or not).
  int drawn_pixel(double x, double y) const;
  // The palette index of a picture of the art, by its field name.
  int colour(const std::string& field) const;
  // Which explosion picture (1 to 5) covers (x, y) in the last frame, or 0.
  int explosion_at(int x, int y) const;

  // Sound events of one handle.
  std::vector<HeadlessHost::SoundEvent> sounds_of(double handle) const;
  // Plays of `handle`, in all or in presented frame `frame` (0-based count
  // of frames presented before it).
  int plays(double handle) const;
  int plays(double handle, int frame) const;

  // Whether `text` stands in the last frame at (row, column) in `colour`:
  // in its cells exactly the glyph pixels have that colour.
  bool text_shown(int row, int column, const std::string& text, int colour = 15) const;

  HeadlessHost host;
  Section section = Section::stage_setup;
  Section loop = Section::stage_setup;

 private:
  const Art& art_;
};

// The palette indices of the big aliens' pictures.
namespace big_aliens_colour {
inline constexpr int kBigAlien1 = 40, kBigAlien2 = 41, kBigShot = 42;
inline constexpr int kExplosion1 = 50;  // frame k has colour kExplosion1 + k - 1
inline constexpr int kPlayer = 60, kPlayerShot = 61, kEnemyShot = 62, kSaucer = 63;
inline constexpr int kAlienA = 70, kAlienB = 71, kRight1 = 72, kRight2 = 73, kLeft1 = 74, kLeft2 = 75,
                     kCore1 = 76, kCore2 = 77;
}  // namespace big_aliens_colour

// The palette indices of the bosses' pictures (stars use 1..15, the clears
// 0, 7 and 12).
namespace boss_colour {
inline constexpr int kMothership1 = 32, kMothership2 = 33, kFinalBoss1 = 34, kFinalBoss2 = 35;
inline constexpr int kBarrier1 = 36, kBarrier2 = 37;
inline constexpr int kReactorLeft = 40, kReactorCenter = 41, kReactorRight = 42;
inline constexpr int kGreenBullet = 50, kBullet1 = 51, kBullet2 = 52;
inline constexpr int kExplosion1 = 60;  // 60..64 for frames 1..5
inline constexpr int kPlayer = 70, kShot = 72, kEnemyShot = 73, kAlien = 80, kArmoured = 90, kOther = 100;
}  // namespace boss_colour

// The stage fixture with the big aliens' pictures; every picture and sound a
// stage uses is there, so no error box may come up.
class BigAliensStageTest : public StageTest {
 protected:
  BigAliensStageTest() : StageTest(big_aliens_art()) {}
  void TearDown() override { EXPECT_TRUE(host.boxes().empty()) << host.boxes().front().description; }
};

// The stage fixture with the bosses' pictures, three ships, a high score of
// 1000 and every star at one speed.
class BossStageTest : public StageTest {
 protected:
  BossStageTest() : StageTest(boss_art()) {}
  void restart() override;
};

}  // namespace valkore::testing
