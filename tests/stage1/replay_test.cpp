// A whole stage 1 played with scripted keys, as a regression: the final
// state, the sounds, the frame count and the last picture are folded into
// one digest and compared with the value recorded here.
//
// To re-record after a deliberate change of behaviour: run
//   build/test_stage1 --gtest_filter='Stage1Replay.*'
// each failure prints the new digest; check that the change is the intended
// one, then paste the value into the table below.
#include <cstring>

#include "tests/stage1/stage_fixture.h"

namespace valkore::testing {
namespace {

struct Digest {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  void add(uint64_t v) {
    for (int b = 0; b < 8; ++b) {
      h ^= (v >> (8 * b)) & 0xff;
      h *= 1099511628211ull;
    }
  }
  void add(Num n) {
    uint32_t bits;
    std::memcpy(&bits, &n.v, sizeof bits);
    add(uint64_t{bits});
  }
};

class Stage1Replay : public StageTest {
 protected:
  // The keys for the next frame, chosen from what the last frame showed:
  // Space held throughout; the ship steps aside from an enemy shot coming
  // down on it, and otherwise moves under the lowest live alien, aiming
  // where the formation will be when the shot gets there.
  static void script(HeadlessHost& host, int frame) {
    int move = 0;  // -1 left, 1 right
    for (int i = 1; i <= 7 && move == 0; ++i) {
      if (g.eshot_active.at(i) != 1) continue;
      const double dx = g.eshot_x.at(i) - g.player_x;
      const double dy = g.player_y - g.eshot_y.at(i);
      if (dy > -10 && dy < 60 && dx > -6 && dx < 18) move = dx < 6 ? 1 : -1;
    }
    if (move != 0 && (g.player_x <= 2 || g.player_x >= 304)) move = -move;
    if (move == 0) {
      int target = 0;
      for (int i = 1; i <= g.enemy_count; ++i) {
        if (g.enemy_state.at(i) != 1) continue;
        if (target == 0 || g.enemy_y.at(i) > g.enemy_y.at(target)) target = i;
      }
      if (target != 0) {
        const double flight = (260 - g.enemy_y.at(target)) / 2;
        const double aim = g.enemy_x.at(target) + g.formation_dir / 3 * flight - 1;
        if (aim > g.player_x + 0.5) move = 1;
        if (aim < g.player_x - 0.5) move = -1;
      }
    }
    // Keys change only when the choice does, as a player's fingers would.
    const auto hold = [&host](int code, bool down) {
      if (down && !host.key_held(code)) host.press(code);
      if (!down && host.key_held(code)) host.release(code);
    };
    hold(kKeyLeft, move < 0);
    hold(kKeyRight, move > 0);
    if (frame == 700) host.type("s");  // the music on for a while
    if (frame == 1500) host.type("s");
  }

  struct Result {
    Section next;
    int frames;
    uint64_t digest;
  };
  Result play(double level) {
    g.lives = 3;
    g.level = level;
    g.stage = 1;
    Section s = stage_setup();
    EXPECT_EQ(s, Section::stage_dispatch);
    s = stage_dispatch();
    EXPECT_EQ(s, Section::stage1_loop);
    host.press(kKeySpace);
    host.on_present = [this](int frame) { script(host, frame); };
    script(host, 0);
    while (s == Section::stage1_loop && host.frames_presented() < 100000) s = stage1_loop();
    host.on_present = nullptr;

    Digest d;
    for (const FieldRef& f : world_fields()) {
      if (f.last == 0) {
        d.add(*f.value);
      } else {
        for (int i = 1; i <= f.last; ++i) d.add(f.slot(i));
      }
    }
    for (const auto& e : host.sound_events()) {
      d.add(uint64_t(e.frame));
      d.add(uint64_t(e.op));
      d.add(uint64_t(e.handle));
    }
    d.add(uint64_t(host.frames_presented()));
    d.add(uint64_t(s));
    for (uint8_t p : host.last_frame().pixels) d.add(uint64_t{p});
    return {s, host.frames_presented(), d.h};
  }
};

TEST_F(Stage1Replay, WholeStageAtLevels1And5) {
  struct Case {
    double level;
    Section next;
    int frames;
    uint64_t digest;
  };
  const std::vector<Case> cases = {
      {1, Section::stage_setup, 2612, 0x48c99b0e7c57aba3ull},
      {5, Section::stage_setup, 3927, 0x56fadca6a656cab9ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    fresh();
    const Result r = play(c.level);
    EXPECT_EQ(r.next, c.next) << section_name(r.next);
    EXPECT_EQ(r.frames, c.frames);
    EXPECT_EQ(r.digest, c.digest) << "digest 0x" << std::hex << r.digest << "ull, frames " << std::dec
                                  << r.frames << ", score " << g.score << ", lives " << g.lives;
    EXPECT_TRUE(host.boxes().empty());
    EXPECT_EQ(g.stage, 2);  // cleared: every alien gone, the fly-off done
    EXPECT_EQ(sounds_of(g.snd_music).size(), 2u);
  }
}

}  // namespace
}  // namespace valkore::testing
