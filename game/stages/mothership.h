// The mothership of stages 2 and 5 and the mechanisms the final boss of
// stage 7 shares with it: the reactors (zones, hits, overlays, explosions),
// the destruction, the bursts of boss bullets, the zoom-in, the plain and
// pulsing draw, the red flash, the wreck and the taunt. Each stage runs them
// with its own parameters, in its own frame order.
#pragma once

#include <string_view>

#include "platform/num.h"

namespace valkore {

// A burst of boss bullets: how it is rolled and how its bullets start.
//   roll:      floor(random_number * roll_n - roll_k) = 2
//   bullet_dx: (floor(random_number * 9) - 4) / dx_div
//   bullet_dy: (floor(random_number * dy_n) + dy_add) / dy_div + dy_plus
struct BurstParams {
  int size = 0;  // bullets per burst, slots 1..size
  double roll_n = 0, roll_k = 0;
  double origin_x = 0, origin_y = 0;
  double dx_div = 0;
  double dy_n = 0, dy_add = 0, dy_div = 0, dy_plus = 0;
};

// The bursts of each boss at the current `level`.
BurstParams stage2_burst();  // 5 bullets from (154, 86), dy 1.1 to 1.3, 1 in 500
BurstParams stage5_burst();  // 7 bullets from (154, 86), dy 1.1 to 1.5, 1 in 400
BurstParams stage7_burst();  // 10 bullets from the boss, dy by level, 1 in 200 - 25 * level

inline constexpr int kStage2BurstSize = 5;
inline constexpr int kStage5BurstSize = 7;
inline constexpr int kStage7BurstSize = 10;

// Burst launch: when stage_countdown is 0, burst_active is 0 and boss_alive
// is 1, the roll is drawn (kept in `i`); on a 2 every bullet of the burst
// starts at the origin with its own steps (x step drawn before y step).
void burst_launch(const BurstParams& burst);
// Bullet flight while burst_active is 1: each bullet in flight moves by its
// steps, then leaves past x 320, before x -12 or below y 300.
void bullet_flight(int size);
// End of a burst, every frame after the flight: bullets_alive counts the
// bullets in flight; none left ends the burst.
void burst_end_count(int size);
// The bullets in flight, slots 1..size, while burst_active is 1.
void bullets_draw(int size, double picture);

// --- the mothership's reactors ------------------------------------------------
// Mothership place, and the rectangle its picture fills when drawn stretched
// with margin m on every side: (80 - m, 1 - m) to (230 + m, 106 + m).
inline constexpr double kMothershipX = 80, kMothershipY = 1;
inline constexpr double kMothershipRight = 230, kMothershipBottom = 106;

// The shot against the three reactors (left, centre, right, each while it
// has fewer than 3 hits), then the destruction once all three have 3 hits:
// +1000, boss_alive 0, snd_boss_explosion. Only while boss_alive is 1.
void reactor_hits();
// Red flash: any reactor explosion still running.
bool reactor_flash();
// The mothership while boss_alive is 1: zoomed in during the intro, else at
// its place with, during the red flash, its enlarged copy pulsing over it.
void mothership_draw();
// The overlays of the destroyed reactors, while boss_alive is 1.
void reactor_overlays();
// Stages 2 and 5 are cleared once every alien is gone and every reactor is
// destroyed.
void mothership_stage_clear_test();
// One explosion step of each running reactor explosion: left, right, centre.
void reactor_explosions();

// --- shared by every boss ------------------------------------------------------
// Zoom-in during the intro: boss_zoom = floor(stage_countdown / 10), and
// picture(anim_frame) stretched into (x1 - z, y1 - z) to (x2 + z, y2 + z).
void boss_zoom_in(double picture, double x1, double y1, double x2, double y2);
// While boss_alive is 0 and boss_wreck_timer is below 180: 8 explosions at
// random over x 80 to 229, y 1 to 105 (picture, then y, then x).
void wreck_step();
// The taunt lines while stage_countdown is above 0, in the colour hud_draw
// leaves set.
void taunt_line(double row, double column, std::string_view text);

inline constexpr std::string_view kTauntSurvive = "'YOU HAVE NO CHANCE TO SURVIVE!'";
inline constexpr std::string_view kTauntTime = "'MAKE YOU TIME HA HA HA!'";
inline constexpr std::string_view kTauntBase = "'ALL YOUR BASE ARE BELONG TO US!'";

}  // namespace valkore
