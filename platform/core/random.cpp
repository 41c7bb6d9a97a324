// The game's random numbers: one fixed linear congruential sequence.
#include "platform/core/core_internal.h"

namespace valkore {

Num random_number(const Loc loc) {
  statement(loc);
  int64_t& seed = core::state().seed;
  seed = (seed * 16598013 + 12820163) % 16777216;
  return static_cast<double>(seed) / 16777216.0;
}

}  // namespace valkore
