// The digest of a picture as it reaches the window: FNV-1a over each pixel
// as 0x00RRGGBB, row by row. The presentation trace of present_counter.cpp
// logs it for the whole surface; the end-to-end tests compute it for the
// pictures they expect.
#pragma once

#include <cstdint>

namespace valkore::bench {

inline constexpr uint64_t kDigestStart = 14695981039346656037ull;

inline uint64_t digest_pixel(uint64_t digest, uint32_t rgb) { return (digest ^ rgb) * 1099511628211ull; }

}  // namespace valkore::bench
