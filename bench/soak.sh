#!/usr/bin/env bash
# The soak at full length: a million frames of the real game on the headless
# host with seeded random keys, across games, levels and restarts, in the
# normal build (which also checks that resident memory stays flat after the
# first game) and, when it is built, under the sanitizers.
#   bench/soak.sh [FRAMES]     default 1000000
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-1000000}
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for build in build build-asan; do
  test="$build/tests/robustness/test_robustness"
  [ -x "$test" ] || continue
  echo "== $test, $frames frames"
  start=$(date +%s.%N)
  VALKORE_SOAK_FRAMES=$frames "$test" --gtest_filter='Soak.*' | grep -E '^soak:|OK|FAILED'
  echo "   $(echo "$(date +%s.%N) - $start" | bc) s"
done
