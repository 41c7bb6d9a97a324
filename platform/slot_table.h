// A fixed table of game values indexed from 1 (slot 0 exists and is never
// used). An index outside 0..Last raises runtime error 9 "Subscript out of
// range": a store through it is skipped and a read gives slot 0's value.
#pragma once

#include <array>
#include <source_location>

#include "platform/num.h"

namespace valkore {

// Raises runtime error 9 at the caller's line (defined in the platform core).
void raise_subscript_error(const std::source_location& loc);

template <int Last>
class SlotTable {
 public:
  static constexpr int kLast = Last;

  // table(i) reads or stores slot i (i rounded half to even).
  Num& operator()(double index, const std::source_location loc = std::source_location::current()) {
    const int64_t i = to_int(index);
    if (i < 0 || i > Last) {
      raise_subscript_error(loc);
      scratch_ = slots_[0];  // a read sees slot 0; a store lands here and is lost
      return scratch_;
    }
    return slots_[static_cast<size_t>(i)];
  }
  Num operator()(double index, const std::source_location loc = std::source_location::current()) const {
    const int64_t i = to_int(index);
    if (i < 0 || i > Last) {
      raise_subscript_error(loc);
      return slots_[0];
    }
    return slots_[static_cast<size_t>(i)];
  }

  // Direct access for tools and tests (no error semantics).
  Num& at(int i) { return slots_[static_cast<size_t>(i)]; }
  Num at(int i) const { return slots_[static_cast<size_t>(i)]; }

 private:
  std::array<Num, Last + 1> slots_{};
  Num scratch_{};
};

}  // namespace valkore
