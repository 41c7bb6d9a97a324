// Keys and sounds: the core only forwards them to the host.
#include <limits>
#include <new>

#include "platform/core/core_internal.h"
#include "platform/core/errors.h"

namespace valkore {
namespace {

// Clamps to_int's 64-bit result into int's range, so 3e9 becomes 2147483647 instead of being
// narrowed.
int int_arg(Num n) {
  const int64_t i = to_int(n);
  constexpr int64_t lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  return static_cast<int>(i < lo ? lo : i > hi ? hi : i);
}

}  // namespace

bool key_held(Num code, const Loc loc) {
  statement(loc);
  return current_host()->key_held(int_arg(code));
}

std::string read_key(const Loc loc) {
  statement(loc);
  return current_host()->read_key();
}

// A bad_alloc while loading ends the program through the "Out of memory" box with kMemSound;
// critical_error never returns, so no value is needed.
Num load_sound(const std::string& path, const Loc loc) try {
  statement(loc);
  return current_host()->load_sound(path);
} catch (const std::bad_alloc&) {
  critical_error(kMemSound);
}

void play_sound(Num handle, const Loc loc) {
  statement(loc);
  // Handle 0 is never passed to the host; loop_sound and stop_sound skip it too.
  if (const int h = int_arg(handle)) current_host()->play_sound(h);
}

void loop_sound(Num handle, const Loc loc) {
  statement(loc);
  if (const int h = int_arg(handle)) current_host()->loop_sound(h);
}

void stop_sound(Num handle, const Loc loc) {
  statement(loc);
  if (const int h = int_arg(handle)) current_host()->stop_sound(h);
}

}  // namespace valkore
