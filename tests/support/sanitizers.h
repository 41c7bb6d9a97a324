// Whether this test program was built with a sanitizer (AddressSanitizer,
// as ./test.sh --sanitize builds it, or ThreadSanitizer, as tsan.sh does).
// Such a build runs several times slower, and slower still beside other work,
// and keeps freed memory aside: its processor time and resident memory are
// the sanitizer's, so a bound on the program's cost is checked only without
// one (tests/README.md, "Timed tests").
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VALKORE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VALKORE_SANITIZED 1
#endif
#endif

namespace valkore::testing {

inline constexpr bool kSanitized =
#ifdef VALKORE_SANITIZED
    true;
#else
    false;
#endif

}  // namespace valkore::testing
