/*
 * Builds once, from fields.def, a list naming every value and table of `g` with pointers into it,
 * and finds an entry by name with a linear search.
 */
#include "game/state/state.h"

namespace valkore {

const std::vector<FieldRef>& world_fields() {
  static const std::vector<FieldRef> fields = {
#define RECORD(name)
#define VALUE(name) {#name, &g.name, 0},
#define TABLE(name, last) {#name, &g.name.at(0), last},
#define END_RECORD()
#include "game/state/fields.def"
#undef RECORD
#undef VALUE
#undef TABLE
#undef END_RECORD
  };
  return fields;
}

const FieldRef* find_field(const std::string& name) {
  for (const FieldRef& f : world_fields()) {
    // The first entry with that name wins; an unknown name gives nullptr.
    if (f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace valkore
