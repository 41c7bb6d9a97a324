#include "tools/autoplay/autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "game/state/state.h"
#include "platform/headless/headless_host.h"
#include "platform/platform.h"
#include "tools/replay/replay.h"
#include "tools/stage_start/stage_start.h"

namespace valkore::autoplay {
namespace {

constexpr int kMinX = 1, kMaxX = 305;  // where the ship can stand
constexpr int kHorizon = 48;           // frames the dodging looks ahead
constexpr double kMargin = 1.5;        // pixels of room around every threat

// The values a run from a start point dumps every 250 frames.
constexpr const char* kStageValues =
    "score lives enemies_left formation_dir formation_low saucer_state boss_alive player_x player_explosion";

// Something that can destroy the ship, moving in a straight line; its hit
// box is the open range of player - threat corners in x and y.
struct Threat {
  double x, y, vx, vy;
  double x_lo, x_hi, y_lo, y_hi;
};

// Something to shoot: the shot's x that hits it best, its height, its speed
// in x, and how far from that x a shot still hits.
struct Target {
  int id;
  double shot_x, y, vx, tolerance;
};

bool is_stage_section(Section s) {
  switch (s) {
    case Section::stage1_loop:
    case Section::stage2_loop:
    case Section::stage3_6_loop:
    case Section::stage4_loop:
    case Section::stage5_loop:
    case Section::stage7_loop:
      return true;
    default:
      return false;
  }
}

int clamp_x(int x) { return std::clamp(x, kMinX, kMaxX); }

// Every single game value but the picture and sound handles, for the dump
// at the last frame of a stage.
std::string single_values() {
  std::string names;
  for (const FieldRef& f : world_fields()) {
    if (f.last != 0 || f.name.starts_with("img_") || f.name.starts_with("snd_")) continue;
    names += (names.empty() ? "" : " ") + f.name;
  }
  return names;
}

// The step of something seen in the last frame, or `fallback` when it has
// just appeared (or jumped: a slot used again).
void speed(bool was_active, double px, double py, double x, double y, double fallback_vy, double& vx,
           double& vy) {
  if (was_active && std::abs(x - px) < 8 && std::abs(y - py) < 8) {
    vx = x - px;
    vy = y - py;
  } else {
    vx = 0;
    vy = fallback_vy;
  }
}

// The first move (-1, 0, +1) of the path that stays clear of every threat
// longest; among equally safe moves the preferred one, then standing still.
int plan_move(const std::vector<Threat>& threats, int x0, double y0, int invulnerable, int preferred) {
  // bad[k][x]: standing at x through frame k + 1's hit tests is a hit.
  static std::vector<uint8_t> bad, depth;
  constexpr int kW = kMaxX + 1;
  bad.assign(static_cast<size_t>(kHorizon) * kW, 0);
  for (int k = 0; k < kHorizon; ++k) {
    if (k + 1 < invulnerable) continue;  // no hit test before the timer runs out
    const double t = k + 1;
    for (const Threat& th : threats) {
      const double ty = th.y + th.vy * t;
      const double dy = y0 - ty;
      if (!(th.y_lo - kMargin < dy && dy < th.y_hi + kMargin)) continue;
      const double tx = th.x + th.vx * t;
      const int lo = std::max(kMinX, static_cast<int>(std::floor(tx + th.x_lo - kMargin)) + 1);
      const int hi = std::min(kMaxX, static_cast<int>(std::ceil(tx + th.x_hi + kMargin)) - 1);
      for (int x = lo; x <= hi; ++x) bad[static_cast<size_t>(k) * kW + x] = 1;
    }
  }
  // depth[k][x]: how many frames from k on the best path from x stays clear.
  depth.assign(static_cast<size_t>(kHorizon + 1) * kW, 0);
  for (int k = kHorizon - 1; k >= 0; --k) {
    for (int x = kMinX; x <= kMaxX; ++x) {
      if (bad[static_cast<size_t>(k) * kW + x]) continue;
      uint8_t best = 0;
      for (int m = -1; m <= 1; ++m)
        best = std::max(best, depth[static_cast<size_t>(k + 1) * kW + clamp_x(x + m)]);
      depth[static_cast<size_t>(k) * kW + x] = static_cast<uint8_t>(best + 1);
    }
  }
  int best_move = preferred;
  int best_depth = depth[static_cast<size_t>(1) * kW + clamp_x(x0 + preferred)];
  for (int m : {0, -1, 1}) {
    const int d = depth[static_cast<size_t>(1) * kW + clamp_x(x0 + m)];
    if (d > best_depth) {
      best_move = m;
      best_depth = d;
    }
  }
  return best_move;
}

}  // namespace

int Player::choose(Section section) {
  if (section == Section::attract_loop) {
    // Let the title show a moment, then start.
    return ++attract_frames_ >= 100 ? kSpace : 0;
  }
  attract_frames_ = 0;
  if (is_stage_section(section)) return sweep_ ? sweep_keys() : stage_keys();
  if (section == Section::landing_loop) return landing_keys();
  return 0;
}

int Player::stage_keys() {
  const int stage = static_cast<int>(g.stage);
  const bool big = stage == 3 || stage == 6;
  const bool armoured = stage == 4 || stage == 5;

  // What threatens the ship.
  std::vector<Threat> threats;
  if (g.stage_clear == 0) {
    for (int i = 1; i <= 10; ++i) {
      if (g.eshot_active.at(i) != 1) continue;
      Threat th{g.eshot_x.at(i), g.eshot_y.at(i), 0, 0, -15, 1, -14, 7};
      speed(eshot_[i].active, eshot_[i].x, eshot_[i].y, th.x, th.y, 1.5, th.vx, th.vy);
      threats.push_back(th);
    }
    if (g.burst_active == 1) {
      for (int i = 1; i <= 10; ++i) {
        if (g.bullet_active.at(i) != 1) continue;
        threats.push_back(
            {g.bullet_x.at(i), g.bullet_y.at(i), g.bullet_dx.at(i), g.bullet_dy.at(i), -9, 11, -7, 7});
      }
    }
  }
  if (big) {
    for (int i = 1; i <= static_cast<int>(g.enemy_count) && i <= 100; ++i) {
      const double s = g.enemy_state.at(i);
      if (s < 1 || s > 4) continue;
      Threat th{g.enemy_x.at(i), g.enemy_y.at(i), 0, 0, -14, 8, -14, 10};
      speed(enemy_[i].active, enemy_[i].x, enemy_[i].y, th.x, th.y, 0, th.vx, th.vy);
      threats.push_back(th);
    }
  }

  // What to shoot at.
  std::vector<Target> targets;
  for (int i = 1; i <= static_cast<int>(g.enemy_count) && i <= 100; ++i) {
    const double s = g.enemy_state.at(i);
    const double ex = g.enemy_x.at(i), ey = g.enemy_y.at(i);
    const double vx = enemy_[i].active ? ex - enemy_[i].x : 0;
    if (big) {
      if (s >= 1 && s <= 3) targets.push_back({i, ex + 13.5, ey + 24, vx, 3});
    } else if (armoured) {
      if (s == 1 || s == 2) targets.push_back({i, ex + 3.5, ey + 5, vx, 2});
    } else if (s == 1) {
      targets.push_back({i, ex + 5.5, ey + 5, vx, 4});
    }
  }
  if ((stage == 2 || stage == 5) && g.boss_alive == 1) {
    if (g.reactor_left_hits < 3) targets.push_back({201, 86.5, 40, 0, 4});
    if (g.reactor_center_hits < 3) targets.push_back({202, 155, 70, 0, 3});
    if (g.reactor_right_hits < 3) targets.push_back({203, 224, 40, 0, 3});
  }
  if ((stage == 1 || stage == 4) && g.saucer_state == 1) {
    targets.push_back(
        {300, g.saucer_x + 8.5, g.saucer_y + 6, saucer_.active ? g.saucer_x - saucer_.x : 0, 5});
  }
  if (stage == 7 && g.boss_alive == 1 && g.stage_countdown == 0) {
    targets.push_back({400, g.fboss_x + 120, g.fboss_y + 90, fboss_.active ? g.fboss_x - fboss_.x : 0, 6});
  }

  // Where the ship must stand for a shot fired now to meet each target.
  const int x0 = static_cast<int>(std::lround(static_cast<double>(g.player_x)));
  auto aim = [&](const Target& t) {
    const double frames = std::max(0.0, (260 - t.y) / 2) + 1;
    return t.shot_x + t.vx * frames - 6;
  };
  const Target* chosen = nullptr;
  for (const Target& t : targets) {
    if (t.id == target_) chosen = &t;
  }
  if (!chosen) {
    double best = 1e9;
    for (const Target& t : targets) {
      const double want = aim(t);
      if (want < kMinX - 3 || want > kMaxX + 3) continue;
      const double cost = std::abs(want - x0) + 0.25 * std::max(0.0, 260 - t.y) / 2;
      if (cost < best) {
        best = cost;
        chosen = &t;
      }
    }
  }
  target_ = chosen ? chosen->id : -1;
  const double want = chosen ? std::clamp(aim(*chosen), double{kMinX}, double{kMaxX}) : 160;

  // Remember this frame for the next one's speeds.
  for (int i = 1; i <= 10; ++i) eshot_[i] = {g.eshot_active.at(i) == 1, g.eshot_x.at(i), g.eshot_y.at(i)};
  for (int i = 1; i <= 100; ++i) {
    enemy_[i] = {i <= g.enemy_count && g.enemy_state.at(i) != 0, g.enemy_x.at(i), g.enemy_y.at(i)};
  }
  saucer_ = {g.saucer_state == 1, g.saucer_x, g.saucer_y};
  fboss_ = {g.boss_alive == 1, g.fboss_x, g.fboss_y};

  if (g.player_explosion != 0) return 0;  // no control while exploding
  int keys = 0;
  // Toward the aim: set off once it is a few pixels away (fewer than a shot
  // may miss by), then go on until the ship is on it.
  const double off = want - x0;
  const double deadband = chosen ? std::min(3.0, chosen->tolerance) : 3.0;
  if (heading_ != 0 && off * heading_ <= 0.5) heading_ = 0;
  if (heading_ == 0 && std::abs(off) > deadband) heading_ = off > 0 ? 1 : -1;
  const int move = plan_move(threats, x0, g.player_y, static_cast<int>(g.invulnerable_timer), heading_);
  if (move < 0) keys |= kLeft;
  if (move > 0) keys |= kRight;
  if (chosen && g.stage_clear == 0 && std::abs(x0 - aim(*chosen)) <= chosen->tolerance) keys |= kSpace;
  return keys;
}

int Player::sweep_keys() {
  // Right for 120 frames, then left for 220, with rests between, every 420.
  const long phase = ++stage_frames_ % 420;
  int keys = kSpace;
  if (phase >= 1 && phase < 121) keys |= kRight;
  if (phase >= 180 && phase < 400) keys |= kLeft;
  return keys;
}

int Player::landing_keys() {
  if (g.landed_timer != 0 || g.crash_explosion != 0) return 0;
  const double target = g.pad_x + 15;  // the middle of the strict range over the pad
  const double dx = target - g.player_x;
  int keys = 0;

  // Sideways: a speed that shrinks as the ship closes in on the middle.
  const double want_vx = std::clamp(dx * 0.004, -0.2, 0.2);
  if (g.land_vx < want_vx - 0.004) keys |= kRight;
  if (g.land_vx > want_vx + 0.004) keys |= kLeft;

  // Down: hover while not yet over the pad, then come down more and more
  // slowly, into the touch-down window well below 0.2 and still falling.
  const double rest = 270 - g.player_y;
  const bool over = std::abs(dx) < 8;
  double want_vy = std::clamp(rest * 0.003, 0.06, 0.4);
  if (!over && g.player_y > 180) want_vy = 0;
  if (g.land_vy > want_vy) keys |= kSpace;
  return keys;
}

Result play(long max_frames, const std::optional<replay::Start>& start, bool sweep) {
  Result result;
  Player player(sweep);
  replay::RunRoot root({});
  HeadlessHost host;
  std::ostringstream lines;
  int held = 0;
  double last_lives = -1;
  Section current = Section::screen_setup;
  bool started = false;
  int noted_level = 0, noted_stage = 0;
  // From a start point: frames count from there, and the run ends one frame
  // after the stage is left.
  bool counting = !start;
  int origin = 0;
  long last_frame = 0;  // the frame that ends a run from a start point

  host.on_present = [&](int presented) {
    if (!counting) return;
    const int frame = presented - origin;
    if (start && frame % 250 == 0) lines << "at " << frame << " dump " << kStageValues << "\n";
    if (is_stage_section(current) || current == Section::landing_loop) {
      const int level = static_cast<int>(g.level), stage = static_cast<int>(g.stage);
      if ((level != noted_level || stage != noted_stage) && frame != last_frame) {
        // A checkpoint in the record at the first frame of every stage.
        lines << "at " << frame << " dump level stage lives score\n";
        noted_level = level;
        noted_stage = stage;
      }
      if (level > result.highest_level || (level == result.highest_level && stage > result.highest_stage)) {
        result.highest_level = level;
        result.highest_stage = stage;
      }
    }
    if (last_lives >= 0 && g.lives < last_lives) result.ships_lost += static_cast<int>(last_lives - g.lives);
    last_lives = g.lives;

    const int keys = player.choose(current);
    for (const auto& [bit, code] : {std::pair{kLeft, kKeyLeft}, {kRight, kKeyRight}, {kSpace, kKeySpace}}) {
      if ((keys & bit) && !(held & bit)) {
        host.press(code);
        lines << "at " << frame << " press " << replay::key_name(code) << "\n";
      } else if (!(keys & bit) && (held & bit)) {
        host.release(code);
        lines << "at " << frame << " release " << replay::key_name(code) << "\n";
      }
    }
    held = keys;
    if (max_frames > 0 && frame >= max_frames) throw GameStop{};
    if (last_frame > 0 && frame >= last_frame) throw GameStop{};
  };

  reset_world();
  platform_start(&host);
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(root.path());
  try {
    if (start) {
      current = start_stage(host, *start, StageWay::new_game, [&] {
        origin = host.frames_presented();
        counting = true;
      });
    }
    // The driver loop of run_game(), watched section by section.
    for (;;) {
      const Section next = run_section(current);
      if (start && last_frame == 0 && (is_stage_section(current) || current == Section::landing_loop) &&
          (next == Section::stage_setup || next == Section::takeoff_start || next == Section::game_over)) {
        last_frame = host.frames_presented() - origin + 1;
        result.how = next == Section::game_over
                         ? (g.galaxy_clean == 1 ? "the galaxy clean" : "the last ship lost")
                         : "the stage's end";
        lines << "at " << last_frame - 1 << " dump " << single_values() << "\n";
      }
      if (current == Section::attract_loop && next == Section::takeoff_start) started = true;
      if (current == Section::landing_loop && next == Section::takeoff_start) ++result.landings;
      if (current == Section::landing_loop && next == Section::landing_start) ++result.crashes;
      if (current == Section::landing_loop && next == Section::game_over) {
        if (g.galaxy_clean == 1) {
          ++result.landings;
        } else {
          ++result.crashes;
        }
      }
      if (next == Section::game_over)
        result.how = g.galaxy_clean == 1 ? "the galaxy clean" : "the last ship lost";
      if (started && next == Section::new_game) {
        result.game_ended = true;
        break;
      }
      current = next;
    }
  } catch (const GameStop&) {
    if (last_frame == 0) {
      result.how = max_frames > 0 && host.frames_presented() - origin >= max_frames ? "the frame limit"
                                                                                    : "the program's end";
    }
  }
  std::filesystem::current_path(home);
  if (last_lives >= 0 && g.lives < last_lives) result.ships_lost += static_cast<int>(last_lives - g.lives);

  result.frames = host.frames_presented() - origin;
  result.score = g.score;
  std::ostringstream script;
  if (start) {
    script << "# A stage played by valkore-autoplay --start " << start->level << " " << start->stage
           << (start->seed ? " --seed " + std::to_string(*start->seed) : "") << (sweep ? " --sweep" : "")
           << ": " << result.frames << " frames, score " << result.score << ", " << result.ships_lost
           << " ships lost, ended by " << result.how << ".\n";
    script << "start " << start->level << " " << start->stage << "\n";
    if (start->seed) script << "seed " << *start->seed << "\n";
    script << "frames " << result.frames << "\n";
    script << "at 0 dump level stage lives score music_on\n" << lines.str();
    script << "at " << result.frames << " dump level stage lives score enemies_left\n";
    result.script = script.str();
    return result;
  }
  script << "# A game played by valkore-autoplay: " << result.frames << " frames, to level "
         << result.highest_level << " stage " << result.highest_stage << ", score " << result.score << ", "
         << result.ships_lost << " ships lost, ended by " << result.how << ".\n";
  script << "frames " << result.frames << "\n" << lines.str();
  script << "at " << result.frames << " dump score lives level stage galaxy_clean hof_score hof_rank\n";
  result.script = script.str();
  return result;
}

}  // namespace valkore::autoplay
