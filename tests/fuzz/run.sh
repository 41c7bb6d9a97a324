#!/usr/bin/env bash
# Fuzzes each target for a fixed time in a clang build of its own
# (build-fuzz/), with AddressSanitizer and UndefinedBehaviorSanitizer.
#   tests/fuzz/run.sh [SECONDS]     at most SECONDS (default 30) a target
# Each target runs from a fixed seed for a fixed number of inputs, so a run on
# the same commit always tries the same inputs (a time cap only cuts it short).
# Inputs that break a target are kept in build-fuzz/crashes/; the script then
# fails. New inputs worth keeping land in build-fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}

# clang 16 (the first with the builtin that std::source_location needs) and
# its libFuzzer runtime
need=()
for p in clang-16 libclang-rt-16-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

build="$PWD/build-fuzz"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVALKORE_WERROR=OFF -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  >/dev/null
targets=(read_number:number:60000 picture_file:picture:5000 palette_match:palette:100000 sound_file:sound:20000)
names=()
for t in "${targets[@]}"; do names+=("fuzz_${t%%:*}"); done
cmake --build "$build" -j"$(nproc)" --target "${names[@]}" fuzz_seeds >/dev/null

mkdir -p "$build/crashes"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
for t in "${targets[@]}"; do
  IFS=: read -r name seeds runs <<<"$t"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  echo "== fuzz_$name for $seconds s"
  if ! "$build/tests/fuzz/fuzz_$name" "$corpus" "$build/fuzz-seeds/$seeds" \
      -seed=1 -runs="$runs" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$build/crashes/$name-" -print_final_stats=1 2>"$build/fuzz_$name.log"; then
    status=1
    tail -n 60 "$build/fuzz_$name.log"
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/fuzz_$name.log" | sed 's/^/   /' || true
done
if [ $status -ne 0 ]; then
  echo "fuzzing found inputs that break a target: see $build/crashes/"
  ls -l "$build/crashes/"
fi
exit $status
