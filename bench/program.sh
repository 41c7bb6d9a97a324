#!/usr/bin/env bash
# The real program at rest and at play, under Xvfb with the dummy audio
# driver: 30 seconds on the attract pages, then Space and 30 seconds in
# stage 1 (the ship firing and sweeping, keys sent with xdotool), once full
# screen (a 1024 by 768 screen) and once in the window (an 800 by 480 screen
# holds no 640 by 600 picture). Prints for each phase the frames presented
# per second (120 expected), the CPU time per second of wall time, the
# wake-ups per second and the pixels each presentation sends to the X
# server, then the peak resident memory and the time from the start to the
# check screen's first presentation.
#
# Then the program beside a peer: the window on its attract pages and
# Debian's xgalaga (an arcade shooter of the same kind, `xgalaga -nosound
# -window`, installed here when missing) on its title pages, at the same
# time on two Xvfb screens for the same seconds; prints the CPU of both,
# their ratio, the frames per second of each (xgalaga's counted as its
# timer waits, with strace, after the measure) and the X servers' CPU.
#   bench/program.sh [BUILD_DIR] [SECONDS] [all|peer]      default build/, 30 and all
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-30}
what=${3:-all}
program="$build/valkore"
counter="$(cd "$build" && pwd)/libvalkore_present_counter.so"
peer=/usr/games/xgalaga
for f in "$program" "$counter"; do [ -e "$f" ] || { echo "build $f first" >&2; exit 1; }; done
for tool in Xvfb xdotool bc strace; do command -v $tool >/dev/null || { echo "needs $tool" >&2; exit 1; }; done
if [ ! -x "$peer" ]; then
  echo "installing xgalaga (the peer) and the X fonts it uses" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xgalaga xfonts-base >/dev/null
fi
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# Starts Xvfb on a free display with screen $2; sets xvfb_pid and display.
start_xvfb() {
  local tag=$1 screen=$2
  Xvfb -displayfd 7 -screen 0 "$screen" -nolisten tcp 7>"$tmp/display.$tag" >/dev/null 2>&1 &
  xvfb_pid=$!
  pids+=("$xvfb_pid")
  for _ in $(seq 100); do [ -s "$tmp/display.$tag" ] && break; sleep 0.05; done
  display=:$(cat "$tmp/display.$tag")
  for _ in $(seq 100); do DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done
}

# CPU nanoseconds of every thread of a process, and its wake-ups (the
# voluntary context switches of its threads).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s + 0}'; }
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {s += $2} END {print s + 0}'; }
now_ns() { date +%s%N; }
# Presentations, the time and the pixels sent, from the counter's log.
presented() { awk '{print $1, $2, $4}' "$1"; }
percent() { echo "$1 * 100 / $2" | bc -l; }

# One phase of the program: frames presented, CPU, wake-ups and pixels per
# presentation over `seconds`.
phase() {
  local name=$1 log=$2 pid=$3 c0 t0 p0 c1 t1 p1 k0 k1 w0 w1
  read -r c0 t0 p0 < <(presented "$log")
  k0=$(cpu_ns "$pid")
  w0=$(wakeups "$pid")
  sleep "$seconds"
  read -r c1 t1 p1 < <(presented "$log")
  k1=$(cpu_ns "$pid")
  w1=$(wakeups "$pid")
  local wall=$((t1 - t0)) frames=$((c1 - c0))
  echo "$name $(echo "$frames * 1000000000 / $wall" | bc -l) $(percent $((k1 - k0)) $wall) $(echo "($w1 - $w0) * 1000000000 / $wall" | bc -l) $(((p1 - p0) / (frames > 0 ? frames : 1)))" |
    awk '{printf "  %-8s %7.1f frames/s   CPU %5.2f %% of one core   %4.0f wake-ups/s   %6d pixels sent a frame\n", $1, $2, $3, $4, $5}'
}

start_program() {
  local log=$1
  : >"$log"
  SDL_AUDIODRIVER=dummy VALKORE_PRESENT_LOG="$log" LD_PRELOAD="$counter" DISPLAY=$display "$program" &
  game_pid=$!
  pids+=("$game_pid")
}

stop_program() {
  DISPLAY=$display xdotool keydown Escape
  sleep 0.3
  DISPLAY=$display xdotool keyup Escape
  local status=0
  wait "$game_pid" || status=$?
  echo "  exit status $status"
}

run() {
  local label=$1 screen=$2 log="$tmp/log.$1"
  start_xvfb "$label" "$screen"
  export DISPLAY=$display
  local start
  start=$(now_ns)
  start_program "$log"
  echo "== $label ($screen)"
  # The check screen takes 5 seconds; then the attract pages.
  sleep 6
  read -r _ _ first _ <"$log"
  xdotool mousemove 10 10
  phase attract "$log" "$game_pid"
  xdotool keydown space
  sleep 0.3
  xdotool keyup space
  sleep 4  # the take-off
  xdotool keydown space
  (for _ in $(seq $((seconds / 2 + 1))); do
     xdotool keydown Left; sleep 0.7; xdotool keyup Left; xdotool keydown Right; sleep 0.7; xdotool keyup Right
   done) &
  local keys=$!
  phase stage1 "$log" "$game_pid"
  kill "$keys" 2>/dev/null || true
  wait "$keys" 2>/dev/null || true
  local hwm
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$game_pid/status")
  echo "$hwm $first $start" | awk '{printf "  peak resident memory %.1f MB; check screen first presented %.0f ms after the start\n", $1 / 1024, ($2 - $3) / 1e6}'
  xdotool keyup space
  stop_program
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
}

# The window's attract pages and xgalaga's title pages at the same time.
beside_peer() {
  local log="$tmp/log.peer"
  start_xvfb valkore 800x480x24
  local valkore_display=$display valkore_xvfb=$xvfb_pid
  start_program "$log"
  start_xvfb xgalaga 800x600x24
  local peer_display=$display peer_xvfb=$xvfb_pid
  DISPLAY=$peer_display "$peer" -nosound -window >/dev/null 2>&1 &
  local peer_pid=$!
  pids+=("$peer_pid")
  echo "== beside the peer: the window's attract pages and xgalaga -nosound -window, $seconds s at the same time"
  sleep 6  # past the check screen
  DISPLAY=$valkore_display xdotool mousemove 10 10
  local c0 t0 p0 c1 t1 p1 v0 v1 g0 g1 x0 x1 y0 y1
  read -r c0 t0 p0 < <(presented "$log")
  v0=$(cpu_ns "$game_pid") g0=$(cpu_ns "$peer_pid") x0=$(cpu_ns "$valkore_xvfb") y0=$(cpu_ns "$peer_xvfb")
  sleep "$seconds"
  read -r c1 t1 p1 < <(presented "$log")
  v1=$(cpu_ns "$game_pid") g1=$(cpu_ns "$peer_pid") x1=$(cpu_ns "$valkore_xvfb") y1=$(cpu_ns "$peer_xvfb")
  local wall=$((t1 - t0))
  # xgalaga waits for its timer once a frame (rt_sigsuspend).
  timeout 3 strace -f -c -e trace=rt_sigsuspend -p "$peer_pid" -o "$tmp/peer.strace" 2>/dev/null || true
  local peer_waits
  peer_waits=$(awk '$NF == "rt_sigsuspend" {print $4}' "$tmp/peer.strace")
  local vp gp
  vp=$(percent $((v1 - v0)) $wall)
  gp=$(percent $((g1 - g0)) $wall)
  printf "  valkore  %7.1f frames/s   CPU %5.2f %% of one core   (its X server %5.2f %%)\n" \
    "$(echo "($c1 - $c0) * 1000000000 / $wall" | bc -l)" "$vp" "$(percent $((x1 - x0)) $wall)"
  printf "  xgalaga  %7.1f frames/s   CPU %5.2f %% of one core   (its X server %5.2f %%)\n" \
    "$(echo "${peer_waits:-0} / 3" | bc -l)" "$gp" "$(percent $((y1 - y0)) $wall)"
  printf "  valkore / xgalaga CPU %.2f\n" "$(echo "$vp / $gp" | bc -l)"
  kill "$peer_pid" 2>/dev/null || true
  display=$valkore_display
  stop_program
  kill "$valkore_xvfb" "$peer_xvfb" 2>/dev/null || true
  wait "$valkore_xvfb" "$peer_xvfb" 2>/dev/null || true
}

if [ "$what" = all ]; then
  run "full screen" 1024x768x24
  run "window" 800x480x24
fi
beside_peer
