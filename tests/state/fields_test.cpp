// The dump table against the records: every byte of the game object belongs
// to exactly one dumped value, so a value added to a record by hand (outside
// fields.def) fails here instead of silently missing from dumps and digests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <vector>

#include "game/state/state.h"

namespace valkore {
namespace {

// A table is its slots 0..last and the one scratch value a bad subscript
// stores into; nothing else.
constexpr size_t kTableOverhead = sizeof(Table<1>) - 2 * sizeof(Num);
static_assert(sizeof(Table<7>) == sizeof(Table<1>) + 6 * sizeof(Num));
static_assert(kTableOverhead == sizeof(Num));

size_t bytes_of(const FieldRef& f) {
  return f.last == 0 ? sizeof(Num) : (static_cast<size_t>(f.last) + 1) * sizeof(Num) + kTableOverhead;
}

// What fields.def declares, summed.
constexpr size_t kDeclaredBytes = 0
#define RECORD(name)
#define VALUE(name) +sizeof(Num)
#define TABLE(name, last) +sizeof(Table<last>)
#define END_RECORD()
#include "game/state/fields.def"
#undef RECORD
#undef VALUE
#undef TABLE
#undef END_RECORD
    ;

TEST(Fields, TheGameObjectHoldsOnlyWhatFieldsDefDeclares) {
  EXPECT_EQ(sizeof(World), kDeclaredBytes) << "a value in World that fields.def does not list";
}

TEST(Fields, TheDumpedValuesCoverEveryByteOfTheGameObjectOnce) {
  struct Range {
    const std::byte* begin;
    const std::byte* end;
    std::string name;
  };
  const auto* base = reinterpret_cast<const std::byte*>(&g);
  std::vector<Range> ranges;
  for (const FieldRef& f : world_fields()) {
    const auto* p = reinterpret_cast<const std::byte*>(f.value);
    ranges.push_back({p, p + bytes_of(f), f.name});
  }
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
  const std::byte* at = base;
  for (const Range& r : ranges) {
    ASSERT_GE(r.begin, base) << r.name << " lies outside g";
    EXPECT_EQ(r.begin - base, at - base)
        << (r.begin > at ? "bytes no dump names, before " : "overlaps with ") << r.name;
    at = std::max(at, r.end);
  }
  EXPECT_EQ(at - base, static_cast<std::ptrdiff_t>(sizeof(World))) << "bytes no dump names at the end of g";
}

TEST(Fields, EveryNameIsUniqueAndFoundByName) {
  std::set<std::string> names;
  for (const FieldRef& f : world_fields()) {
    EXPECT_TRUE(names.insert(f.name).second) << f.name << " twice";
    const FieldRef* found = find_field(f.name);
    ASSERT_NE(found, nullptr) << f.name;
    EXPECT_EQ(found->value, f.value) << f.name;
  }
  EXPECT_EQ(find_field("no_such_value"), nullptr);
}

TEST(Fields, ResetWorldZeroesEveryByte) {
  std::memset(static_cast<void*>(&g), 0x5a, sizeof(World));
  reset_world();
  std::vector<std::byte> zero(sizeof(World));
  EXPECT_EQ(std::memcmp(&g, zero.data(), sizeof(World)), 0);
}

}  // namespace
}  // namespace valkore
