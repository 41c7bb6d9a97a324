// The whole game state: every record and fixed table, each value a game
// number, all zero at program start and kept until the program ends.
// The records are gathered in one object, `g`, so that `g.player_x` or
// `g.enemy_x(i)` read as the game's own names; field names are unique
// across records.
#pragma once

#include <string>
#include <vector>

#include "platform/num.h"
#include "platform/slot_table.h"

namespace valkore {

template <int Last>
using Table = SlotTable<Last>;

struct GameState {
  Num score, high_score, lives, level, stage, galaxy_clean, music_on;
};

struct PlayerShip {
  Num player_x, player_y, player_explosion, invulnerable_timer;
};

struct PlayerShot {
  Num shot_active, shot_x, shot_y;
};

struct AnimClock {
  Num anim_tick, anim_frame;
};

struct Star {
  Table<100> star_x, star_y, star_color, star_speed;
};

struct Assets {
  // pictures, in loading order
  Num img_title;
  Table<2> img_player;
  Num img_alien_a, img_alien_b;
  Table<2> img_alien_right, img_alien_left;
  Num img_saucer;
  Table<2> img_alien_core;
  Table<2> img_shot;
  Num img_enemy_shot, img_big_alien_shot;
  Table<5> img_explosion;
  Num img_item;
  Table<2> img_big_alien, img_final_boss;
  Table<10> img_barrier;
  Table<2> img_mothership;
  Num img_reactor_left, img_reactor_center, img_reactor_right;
  Table<10> img_bullet;
  Num img_green_bullet;
  Table<2> img_alien_blue, img_alien_green, img_alien_red, img_alien_yellow;
  Num img_moon, img_pad, img_studio_logo, img_doctor, img_doctor_win;
  // sounds, in loading order
  Num snd_shot2, snd_missed, snd_player_explosion, snd_player_fire, snd_score_music, snd_music,
      snd_game_over, snd_ship2, snd_boss_explosion, snd_takeoff, snd_bullets, snd_bullets2,
      snd_final_boss, snd_bonus, snd_beep, snd_landed, snd_anxiety, snd_anxiety2,
      snd_alien_explosion, snd_alien, snd_alien2, snd_alien_fire, snd_background;
};

struct HallOfFame {
  Table<10> hof_score;
};

struct StageState {
  Num stage_clear, stage_countdown, combo, combo_color;
};

struct Formation {
  Num enemy_count, enemies_left, formation_dir, formation_low;
};

struct EnemySlot {
  Table<100> enemy_x, enemy_y, enemy_state, enemy_left_part, enemy_right_part, enemy_explosion,
      enemy_color, enemy_dive_dx, enemy_anim;
};

struct EnemyShot {
  Table<10> eshot_active, eshot_x, eshot_y;
  Table<100> eshot_dx;  // slots 1..10 used
};

struct Saucer {
  Num saucer_state, saucer_x, saucer_y, saucer_explosion;
};

struct Boss {
  Num boss_alive, boss_wreck_timer, burst_active;
};

struct BossBullet {
  Table<10> bullet_active, bullet_x, bullet_y, bullet_dx, bullet_dy;
};

struct Reactor {
  Num reactor_left_hits, reactor_left_explosion, reactor_center_hits, reactor_center_explosion,
      reactor_right_hits, reactor_right_explosion;
};

struct FinalBoss {
  Num fboss_x, fboss_y, fboss_dx, fboss_dy, fboss_speed, fboss_shield, fboss_flash;
};

struct LandingState {
  Num land_vx, land_vy, crash_explosion, landing_timer, landing_bonus, pad_x, landed_timer;
};

struct AttractState {
  Num attract_timer, blink_timer, credits_timer;
};

struct TakeoffState {
  Num takeoff_timer, takeoff_accel;
};

struct EndScreenState {
  Num gameover_timer, hof_rank;
};

// Work values: set before they are read, carrying nothing between frames.
struct WorkValues {
  Num i, j, formation_cols, formation_rows, slot_x, slot_y, slot_index, fire_roll, fire_slot,
      bullets_alive, boss_zoom;
};

struct World : GameState,
               PlayerShip,
               PlayerShot,
               AnimClock,
               Star,
               Assets,
               HallOfFame,
               StageState,
               Formation,
               EnemySlot,
               EnemyShot,
               Saucer,
               Boss,
               BossBullet,
               Reactor,
               FinalBoss,
               LandingState,
               AttractState,
               TakeoffState,
               EndScreenState,
               WorkValues {};

inline World g;

// Every value back to 0 (the program start).
inline void reset_world() { g = World{}; }

// Every game value by its name, for dumps: a single value has last == 0,
// a table its last slot (slots 1..last are listed).
struct FieldRef {
  std::string name;
  Num* value = nullptr;  // single value, or slot 0 of a table
  int last = 0;
  Num& slot(int i) const { return value[i]; }
};
const std::vector<FieldRef>& world_fields();
const FieldRef* find_field(const std::string& name);

}  // namespace valkore
