/*
 * Exposes the core state's text and pacing parts and its random seed, which tests may also set.
 */
#include "platform/core/inspect.h"

#include "platform/core/core_internal.h"

namespace valkore::core {

const TextState& text_state() { return state().text; }
const PacingState& pacing_state() { return state().pacing; }
int64_t random_seed() { return state().seed; }
void set_random_seed(int64_t seed) { state().seed = seed; }

}  // namespace valkore::core
