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
  // Space held throughout; the ship sweeps right and left across the screen.
  static void script(HeadlessHost& host, int frame) {
    const bool right = frame % 600 < 150 || frame % 600 >= 450;
    host.release(right ? kKeyLeft : kKeyRight);
    host.press(right ? kKeyRight : kKeyLeft);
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
      {1, Section::stage_setup, 0, 0x0ull},
      {5, Section::stage_setup, 0, 0x0ull},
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
  }
}

}  // namespace
}  // namespace valkore::testing
