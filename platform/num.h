// The game's number: every game value is stored as a 32-bit float, while the
// arithmetic inside one statement runs in double. `Num` stores a float, reads
// as a double and rounds back to float on every store, so `level / 75` or
// `counter + 0.1` come out exactly as the game expects without casts.
#pragma once

#include <cmath>
#include <cstdint>

namespace valkore {

struct Num {
  float v = 0.0f;

  constexpr Num() = default;
  constexpr Num(double d) : v(static_cast<float>(d)) {}  // NOLINT: implicit by design
  constexpr operator double() const { return v; }        // NOLINT: implicit by design

  constexpr Num& operator+=(double d) {
    v = static_cast<float>(static_cast<double>(v) + d);
    return *this;
  }
  constexpr Num& operator-=(double d) {
    v = static_cast<float>(static_cast<double>(v) - d);
    return *this;
  }
  constexpr Num& operator*=(double d) {
    v = static_cast<float>(static_cast<double>(v) * d);
    return *this;
  }
  constexpr Num& operator/=(double d) {
    v = static_cast<float>(static_cast<double>(v) / d);
    return *this;
  }
};

// Integer conversion of a game value (slot index, handle, pixel coordinate):
// round to nearest, ties to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
inline int64_t to_int(double d) {
  double r = std::nearbyint(d);  // default rounding mode is to-nearest-even
  if (!(r == r)) return 0;       // NaN
  if (r > 9.2e18) return INT64_MAX;
  if (r < -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(r);
}

// floor, written out where the game rounds down.
inline double game_floor(double d) { return std::floor(d); }

}  // namespace valkore
