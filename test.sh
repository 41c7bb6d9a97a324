#!/usr/bin/env bash
# Builds everything and runs every test.
#   ./test.sh             normal build in build/
#   ./test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
# VALKORE_WERROR=ON (or OFF) in the environment sets the build's warnings as
# errors, and the build keeps it (CI sets ON); without it the build keeps what
# it has, off in a new one.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

build=build
args=()
if [ -n "${VALKORE_WERROR:-}" ]; then
  args+=(-DVALKORE_WERROR="$VALKORE_WERROR")
fi
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  args+=(-DVALKORE_SANITIZE=ON)
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
fi

cmake -S . -B "$build" "${args[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
