#include "platform/sdl/keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace valkore::sdl {
namespace {

using namespace std::string_literals;

TEST(TranslateKey, CodesAndTypedText) {
  struct Case {
    const char* name;
    int sym, mod, unicode;
    KeyPress expected;
  };
  const std::vector<Case> cases = {
      {"Esc", SDLK_ESCAPE, 0, 27, {kKeyEsc, "\x1b"}},
      {"Space", SDLK_SPACE, 0, ' ', {kKeySpace, " "}},
      {"s", SDLK_s, 0, 's', {'s', "s"}},
      {"S with Shift", SDLK_s, KMOD_LSHIFT, 'S', {'S', "S"}},
      {"Enter", SDLK_RETURN, 0, 13, {13, "\r"}},
      {"Left", SDLK_LEFT, 0, 0, {kKeyLeft, "\0\x4b"s}},
      {"Right", SDLK_RIGHT, 0, 0, {kKeyRight, "\0\x4d"s}},
      {"Up", SDLK_UP, 0, 0, {72 * 256, "\0\x48"s}},
      {"Delete (X types 127)", SDLK_DELETE, 0, 127, {83 * 256, "\0\x53"s}},
      {"F1", SDLK_F1, 0, 0, {59 * 256, "\0\x3b"s}},
      {"F12", SDLK_F12, 0, 0, {134 * 256, "\0\x86"s}},
      {"keypad 4 without Num Lock", SDLK_KP4, 0, 0, {kKeyLeft, "\0\x4b"s}},
      {"keypad 6 without Num Lock", SDLK_KP6, 0, 0, {kKeyRight, "\0\x4d"s}},
      {"keypad 4 with Num Lock", SDLK_KP4, KMOD_NUM, '4', {'4', "4"}},
      {"keypad 6 with Num Lock", SDLK_KP6, KMOD_NUM, '6', {'6', "6"}},
      {"keypad 5 without Num Lock", SDLK_KP5, 0, 0, {}},
      {"keypad point without Num Lock", SDLK_KP_PERIOD, 0, 0, {83 * 256, "\0\x53"s}},
      {"keypad plus", SDLK_KP_PLUS, 0, '+', {'+', "+"}},
      {"arrow ignores Num Lock", SDLK_LEFT, KMOD_NUM, 0, {kKeyLeft, "\0\x4b"s}},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, 0, {}},
      {"Caps Lock", SDLK_CAPSLOCK, 0, 0, {}},
      {"a character beyond one byte", SDLK_WORLD_0, 0, 0x20AC, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(translate_key(c.sym, c.mod, c.unicode), c.expected) << c.name;
}

TEST(TypedKeyQueue, HoldsFifteenAndDropsNewKeys) {
  TypedKeyQueue q;
  EXPECT_EQ(q.pop(), "");
  for (int i = 0; i < 20; ++i) q.push(std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(q.size(), 15u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(q.pop(), std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(q.pop(), "");
  // Wraps around its storage after being drained.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 10; ++i) q.push(std::to_string(round * 10 + i));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(q.pop(), std::to_string(round * 10 + i));
  }
}

TEST(KeyRepeat, AfterHalfASecondThenEveryThirtyMs) {
  struct Case {
    double held_ms;
    int repeats;
  };
  for (const auto& c :
       std::vector<Case>{{0, 0}, {499.9, 0}, {500, 1}, {529.9, 1}, {530, 2}, {560, 3}, {1000, 17}}) {
    EXPECT_EQ(repeats_due(c.held_ms), c.repeats) << c.held_ms;
  }
}

class KeyboardTest : public ::testing::Test {
 protected:
  KeyAction down(int sym, double t, int mod = 0, int unicode = 0) {
    return kb.key_down(sym, mod, unicode, t);
  }
  std::vector<std::string> drain() {
    std::vector<std::string> keys;
    for (std::string k = kb.read(); !k.empty(); k = kb.read()) keys.push_back(k);
    return keys;
  }
  Keyboard kb;
};

TEST_F(KeyboardTest, HeldOnceWhateverTheRepeatAndReleased) {
  down(SDLK_SPACE, 0, 0, ' ');
  kb.tick(600);  // four repeats
  EXPECT_TRUE(kb.held(kKeySpace));
  EXPECT_EQ(drain(), std::vector<std::string>(5, " "));
  kb.key_up(SDLK_SPACE, 0);
  EXPECT_FALSE(kb.held(kKeySpace));
  kb.tick(2000);
  EXPECT_EQ(kb.queued(), 0u);
}

TEST_F(KeyboardTest, KeypadArrowAndArrowHoldTheSameCode) {
  down(SDLK_LEFT, 0);
  down(SDLK_KP4, 10);
  kb.key_up(SDLK_LEFT, 0);
  EXPECT_TRUE(kb.held(kKeyLeft));
  kb.key_up(SDLK_KP4, 0);
  EXPECT_FALSE(kb.held(kKeyLeft));
}

TEST_F(KeyboardTest, OnlyTheLastKeyPressedRepeats) {
  down(SDLK_LEFT, 0);
  down(SDLK_SPACE, 100, 0, ' ');
  kb.tick(630);  // Space held 530 ms: two repeats
  EXPECT_EQ(drain(), (std::vector<std::string>{"\0\x4b"s, " ", " ", " "}));
  kb.key_up(SDLK_SPACE, 0);  // Left is still held but does not take up the repeat
  kb.tick(2000);
  EXPECT_EQ(kb.queued(), 0u);
  EXPECT_TRUE(kb.held(kKeyLeft));
}

TEST_F(KeyboardTest, NoRepeatWithoutFocus) {
  down(SDLK_SPACE, 0, 0, ' ');
  kb.set_focus(false);
  kb.tick(1000);
  EXPECT_EQ(kb.queued(), 1u);
  // A key pressed while the window lacks focus does not repeat either.
  down(SDLK_a, 1000, 0, 'a');
  kb.tick(3000);
  EXPECT_EQ(kb.queued(), 2u);
  kb.set_focus(true);
  down(SDLK_b, 3000, 0, 'b');
  kb.tick(3500);
  EXPECT_EQ(drain(), (std::vector<std::string>{" ", "a", "b", "b"}));
}

TEST_F(KeyboardTest, RepeatsDroppedWhenFifteenWait) {
  down(SDLK_SPACE, 0, 0, ' ');
  kb.tick(5000);
  EXPECT_EQ(kb.queued(), 15u);
}

TEST_F(KeyboardTest, PauseHoldsUntilTheNextKeyWhichIsNotQueued) {
  EXPECT_EQ(down(SDLK_PAUSE, 0), KeyAction::pause);
  EXPECT_TRUE(kb.paused());
  kb.key_up(SDLK_PAUSE, 0);
  EXPECT_EQ(down(SDLK_SPACE, 100, 0, ' '), KeyAction::resume);
  EXPECT_FALSE(kb.paused());
  EXPECT_FALSE(kb.held(kKeySpace));
  kb.tick(1000);
  EXPECT_EQ(kb.queued(), 0u);
  kb.key_up(SDLK_SPACE, 0);
  // Pause pressed again while paused ends the pause as any key does.
  down(SDLK_PAUSE, 2000);
  EXPECT_EQ(down(SDLK_PAUSE, 2100), KeyAction::resume);
  EXPECT_FALSE(kb.paused());
}

TEST_F(KeyboardTest, KeysActingOnEveryScreenAreNotTyped) {
  EXPECT_EQ(down(SDLK_PAUSE, 0, KMOD_LCTRL), KeyAction::stop);
  EXPECT_EQ(down(SDLK_BREAK, 0), KeyAction::stop);
  EXPECT_EQ(down(SDLK_RETURN, 0, KMOD_LALT, 13), KeyAction::toggle_display);
  EXPECT_EQ(down(SDLK_KP_ENTER, 0, KMOD_RALT, 13), KeyAction::toggle_display);
  EXPECT_FALSE(kb.paused());
  EXPECT_EQ(kb.queued(), 0u);
  EXPECT_FALSE(kb.held(13));
  // Ctrl+Break stops a paused game too.
  down(SDLK_PAUSE, 0);
  EXPECT_EQ(down(SDLK_BREAK, 0), KeyAction::stop);
}

// A key pressed and released between two reads (both in one event pass, as
// a 12 ms tap is) counts as held for one read.
TEST(KeyboardTaps, HeldForOneReadAfterATapNoReadSaw) {
  // Events in order: 'd' down, 'u' up, 'r' a read of Esc (its result
  // after the colon: 1 held, 0 not), 't' a tick; each with its time.
  struct Step {
    char what;
    double t;
    int held = -1;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"tap between two reads", {{'r', 0, 0}, {'d', 10}, {'u', 10}, {'r', 20, 1}, {'r', 28, 0}}},
      {"held key read, then released", {{'d', 0}, {'r', 5, 1}, {'u', 10}, {'r', 20, 0}}},
      {"tap, tick within the hold", {{'d', 0}, {'u', 0}, {'t', 99}, {'r', 99, 1}}},
      {"tap forgotten after the hold", {{'d', 0}, {'u', 0}, {'t', 100}, {'r', 101, 0}}},
      {"two taps before a read: one read",
       {{'d', 0}, {'u', 1}, {'d', 2}, {'u', 3}, {'r', 5, 1}, {'r', 6, 0}}},
      {"tap, then pressed again and read",
       {{'d', 0}, {'u', 1}, {'d', 2}, {'r', 5, 1}, {'u', 6}, {'r', 7, 0}}},
  };
  for (const Case& c : cases) {
    Keyboard kb;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      if (s.what == 'd') kb.key_down(SDLK_ESCAPE, 0, 27, s.t);
      if (s.what == 'u') kb.key_up(SDLK_ESCAPE, s.t);
      if (s.what == 't') kb.tick(s.t);
      if (s.what == 'r') {
        EXPECT_EQ(kb.held(kKeyEsc), s.held == 1) << c.name << ", step " << i;
      }
    }
  }
}

TEST(KeyboardTaps, ATapCountsOnlyForItsOwnCode) {
  Keyboard kb;
  kb.key_down(SDLK_SPACE, 0, ' ', 0);
  kb.key_up(SDLK_SPACE, 0);
  EXPECT_FALSE(kb.held(kKeyEsc));  // a read of another key leaves the tap
  EXPECT_TRUE(kb.held(kKeySpace));
  EXPECT_FALSE(kb.held(kKeySpace));
  // The keypad's 4 and the arrow hold one code: a tap of one while the
  // other is held and read is no second press.
  kb.key_down(SDLK_LEFT, 0, 0, 10);
  kb.key_down(SDLK_KP4, 0, 0, 10);
  kb.key_up(SDLK_KP4, 10);
  EXPECT_TRUE(kb.held(kKeyLeft));
  kb.key_up(SDLK_LEFT, 20);
  EXPECT_FALSE(kb.held(kKeyLeft));
}

}  // namespace
}  // namespace valkore::sdl
