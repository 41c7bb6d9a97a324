// The whole game state: every record and fixed table, each value a game
// number, all zero at program start and kept until the program ends.
// The records are gathered in one object, `g`, so that `g.player_x` or
// `g.enemy_x(i)` read as the game's own names. The records and the dump
// table both come from the one list in fields.def.
#pragma once

#include <string>
#include <vector>

#include "platform/num.h"
#include "platform/slot_table.h"

namespace valkore {

template <int Last>
using Table = SlotTable<Last>;

// The records, made from fields.def: each VALUE a Num, each TABLE a Table.
#define RECORD(name) struct name {
#define VALUE(name) Num name;
#define TABLE(name, last)                                           \
  static_assert(last >= 1, "a table has slots 1..last: use VALUE"); \
  Table<last> name;
// clang-format off
#define END_RECORD() };
// clang-format on
#include "game/state/fields.def"
#undef RECORD
#undef VALUE
#undef TABLE
#undef END_RECORD

// The empty base that closes the list of records below.
struct EndOfRecords {};

// Every record as a base of the one game object.
#define RECORD(name) name,
#define VALUE(name)
#define TABLE(name, last)
#define END_RECORD()
struct World :
#include "game/state/fields.def"
    EndOfRecords {
};
#undef RECORD
#undef VALUE
#undef TABLE
#undef END_RECORD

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
