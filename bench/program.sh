#!/usr/bin/env bash
# The real program at rest and at play, under Xvfb with the dummy audio
# driver: 30 seconds on the attract pages, then Space and 30 seconds in
# stage 1 (the ship firing and sweeping, keys sent with xdotool), once full
# screen (a 1024 by 768 screen) and once in the window (an 800 by 480 screen
# holds no 640 by 600 picture). Prints for each phase the frames presented
# per second (120 expected) and the CPU time per second of wall time, then
# the peak resident memory and the time from the start to the check
# screen's first presentation.
#   bench/program.sh [BUILD_DIR] [SECONDS]      default build/ and 30
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-30}
program="$build/valkore"
counter="$PWD/$build/libvalkore_present_counter.so"
for f in "$program" "$counter"; do [ -e "$f" ] || { echo "build $f first" >&2; exit 1; }; done
for tool in Xvfb xdotool bc; do command -v $tool >/dev/null || { echo "needs $tool" >&2; exit 1; }; done
tmp=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
tick=$(getconf CLK_TCK)

# Presentations and the time, from the counter's log.
presented() { awk '{print $1, $2}' "$tmp/log"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$game_pid/stat"; }
now_ns() { date +%s%N; }

# One phase: frames presented per second and CPU per second over `seconds`.
phase() {
  local name=$1 c0 t0 k0 c1 t1 k1
  read -r c0 t0 < <(presented)
  k0=$(cpu_ticks)
  sleep "$seconds"
  read -r c1 t1 < <(presented)
  k1=$(cpu_ticks)
  echo "$name $(echo "($c1 - $c0) * 1000000000 / ($t1 - $t0)" | bc -l) $(echo "($k1 - $k0) / $tick * 1000000000 / ($t1 - $t0) * 100" | bc -l)" |
    awk '{printf "  %-8s %7.1f frames/s   CPU %5.2f %% of one core\n", $1, $2, $3}'
}

run() {
  local label=$1 screen=$2 display=:$((90 + RANDOM % 9))
  Xvfb "$display" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done
  export DISPLAY=$display
  : >"$tmp/log"
  local start
  start=$(now_ns)
  SDL_AUDIODRIVER=dummy VALKORE_PRESENT_LOG="$tmp/log" LD_PRELOAD="$counter" "$program" &
  game_pid=$!
  echo "== $label ($screen)"
  # The check screen takes 5 seconds; then the attract pages.
  sleep 6
  read -r _ _ first < "$tmp/log"
  xdotool mousemove 10 10
  phase attract
  xdotool keydown space
  sleep 0.3
  xdotool keyup space
  sleep 4  # the take-off
  xdotool keydown space
  (for _ in $(seq $((seconds / 2 + 1))); do
     xdotool keydown Left; sleep 0.7; xdotool keyup Left; xdotool keydown Right; sleep 0.7; xdotool keyup Right
   done) &
  local keys=$!
  phase stage1
  kill "$keys" 2>/dev/null || true
  wait "$keys" 2>/dev/null || true
  local hwm
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$game_pid/status")
  echo "$hwm $first $start" | awk '{printf "  peak resident memory %.1f MB; check screen first presented %.0f ms after the start\n", $1 / 1024, ($2 - $3) / 1e6}'
  xdotool keyup space
  xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
  local status=0
  wait "$game_pid" || status=$?
  game_pid=""
  echo "  exit status $status"
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

run "full screen" 1024x768x24
run "window" 800x480x24
