// The autoplayer: its script plays back to the same game, and its landing
// brings the ship down softly on the pad wherever the pad lies.
#include "tools/autoplay/autoplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "game/sections.h"
#include "game/state/state.h"
#include "platform/headless/headless_host.h"
#include "platform/platform.h"
#include "tools/replay/replay.h"

namespace valkore {
namespace {

// Returns what `replay::dump` writes for the frame. The text is caught in memory through
// `open_memstream`, whose buffer is complete only after `fclose` and is freed here.
std::string dump_all(long frame) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  replay::dump(out, frame, {});
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(Autoplay, ItsScriptReplaysToTheSameGame) {
  constexpr long kFrames = 2500;
  const autoplay::Result played = autoplay::play(kFrames);
  EXPECT_EQ(played.frames, kFrames);
  EXPECT_EQ(played.how, "the frame limit");
  const std::string state = dump_all(kFrames);

  replay::Script script;
  // A dump request at the last frame is appended, so the replay's record holds a dump to compare
  // with `state`.
  std::istringstream in(played.script + "at " + std::to_string(kFrames) + " dump\n");
  const auto error = replay::parse_script(in, script);
  ASSERT_FALSE(error) << error->line << ": " << error->message;
  EXPECT_EQ(script.frames, kFrames);
  EXPECT_FALSE(script.actions.empty());

  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  replay::Options options;
  options.out = out;
  EXPECT_EQ(replay::run_script(script, options), 0);
  std::fclose(out);
  const std::string record(buffer, size);
  std::free(buffer);
  // Searches from the end for the last heading of frame 2500, then compares a stretch of the
  // record as long as the autoplayer's own dump.
  const size_t at = record.rfind("frame " + std::to_string(kFrames) + "\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(record.substr(at, state.size()), state);
}

TEST(Autoplay, ASeededStartIsInItsScript) {
  // With zero frames, each script holds little beyond its opening lines.
  const autoplay::Result plain = autoplay::play(0, replay::Start{1, 3, std::nullopt});
  const autoplay::Result seeded = autoplay::play(0, replay::Start{1, 3, 4242});
  EXPECT_EQ(plain.script.find("\nseed "), std::string::npos);
  EXPECT_NE(seeded.script.find("\nstart 1 3\nseed 4242\n"), std::string::npos)
      << seeded.script.substr(0, 200);
  EXPECT_NE(seeded.script.find("--start 1 3 --seed 4242: "), std::string::npos);
  // Other aliens' animations and stars: another game.
  EXPECT_NE(seeded.script.substr(seeded.script.find('\n')), plain.script.substr(plain.script.find('\n')));
}

TEST(Autoplay, LandsSoftlyOnThePadWhereverItLies) {
  // Pads at both ends of their range, and where the ship starts on the edge
  // of the pad (115, 165).
  for (const double pad : {100.0, 115.0, 155.0, 165.0, 259.0}) {
    HeadlessHost host;
    start_headless(host);
    reset_world();
    g.lives = 3;
    g.level = 1;
    g.stage = 8;
    // The pad position is set after `landing_start`, so the chosen pad is the one the landing runs
    // against.
    Section s = landing_start();
    g.pad_x = pad;
    autoplay::Player player;
    int held = 0;
    // Stops after 3000 frames, on leaving the landing loop, or once the ship has landed.
    for (int frame = 0; frame < 3000 && s == Section::landing_loop && g.landed_timer == 0; ++frame) {
      const int keys = player.choose(Section::landing_loop);
      for (const auto& [bit, code] : {std::pair{autoplay::kLeft, kKeyLeft},
                                      {autoplay::kRight, kKeyRight},
                                      {autoplay::kSpace, kKeySpace}}) {
        // Presses and releases are sent only when a key's bit changes, so a key the player keeps
        // choosing stays held across frames.
        if ((keys & bit) && !(held & bit)) host.press(code);
        if (!(keys & bit) && (held & bit)) host.release(code);
      }
      held = keys;
      s = run_section(s);
      ASSERT_EQ(g.crash_explosion, 0) << "crashed beside pad " << pad << " at x " << g.player_x;
    }
    EXPECT_GT(g.landed_timer, 0) << "pad " << pad;
    // A soft landing must leave x between pad − 10 and pad + 40; for pad 100 that is 90..140.
    EXPECT_GT(g.player_x, pad - 10) << "pad " << pad;
    EXPECT_LT(g.player_x, pad + 40) << "pad " << pad;
  }
}

}  // namespace
}  // namespace valkore
