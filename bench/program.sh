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
# Then the program beside a peer and the floor: the window on its attract
# pages, Debian's xgalaga (an arcade shooter of the same kind, `xgalaga
# -nosound -window`, installed here when missing) on its title pages and
# valkore-bench-floor (what presenting 128 rows at 120 Hz over SDL 1.2 costs
# at all), at the same time on three Xvfb screens for the same seconds,
# ROUNDS times in a row; prints for each the frames per second (xgalaga's
# counted as its timer waits, with strace, after the measure), the CPU, the
# wake-ups, the CPU per frame and its X server's CPU, then valkore's CPU by
# thread and its ratio to the floor's and to xgalaga's.
#   bench/program.sh [BUILD_DIR] [SECONDS] [all|peer] [ROUNDS]   default build/, 30, all and 1
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-30}
what=${3:-all}
rounds=${4:-1}
program="$build/valkore"
floor="$build/valkore-bench-floor"
counter="$(cd "$build" && pwd)/libvalkore_present_counter.so"
peer=/usr/games/xgalaga
for f in "$program" "$counter" "$floor"; do [ -e "$f" ] || { echo "build $f first" >&2; exit 1; }; done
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
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f\n", s}'; }
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {s += $2} END {printf "%.0f\n", s}'; }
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

# Frames per second, CPU % of a core, wake-ups per second and CPU per frame
# (µs) of one program over one measure: its counts at the start and the end,
# the wall time in ns.
figures() {
  local frames=$1 cpu=$2 woke=$3 wall=$4
  echo "$frames $cpu $woke $wall" | awk '{fps = $1 * 1e9 / $4; per = $1 > 0 ? $2 / 1e3 / $1 : 0;
    printf "%7.1f frames/s   CPU %5.2f %% of one core   %4.0f wake-ups/s   %4.0f us a frame", fps, $2 * 100 / $4, $3 * 1e9 / $4, per}'
}

# The CPU % of each thread of valkore over one measure, from two snapshots
# of "TID NS" lines: the first thread is the platform thread, the second the
# game thread, the rest SDL's audio thread.
thread_split() {
  awk -v wall="$3" 'FNR == NR {was[$1] = $2; next} {t[++n] = $2 - was[$1]}
    END {rest = 0; for (i = 3; i <= n; ++i) rest += t[i];
         printf "  valkore by thread: platform %.2f %%, game %.2f %%, audio %.2f %%\n", t[1] * 100 / wall, t[2] * 100 / wall, rest * 100 / wall}' "$1" "$2"
}
thread_ns() { for t in /proc/"$1"/task/*; do echo "${t##*/} $(awk '{print $1}' "$t/schedstat" 2>/dev/null)"; done | sort -n; }

# The window's attract pages, xgalaga's title pages and the floor program
# (bench/floor: one SDL 1.2 thread presenting 128 rows at 120 Hz) at the
# same time, each on an Xvfb screen of its own, measured `rounds` times in a
# row for `seconds` each.
beside_peer() {
  local log="$tmp/log.peer" floor_log="$tmp/log.floor"
  start_xvfb valkore 800x480x24
  local valkore_display=$display valkore_xvfb=$xvfb_pid
  start_program "$log"
  start_xvfb xgalaga 800x600x24
  local peer_display=$display peer_xvfb=$xvfb_pid
  DISPLAY=$peer_display "$peer" -nosound -window >/dev/null 2>&1 &
  local peer_pid=$!
  pids+=("$peer_pid")
  start_xvfb floor 800x480x24
  local floor_xvfb=$xvfb_pid
  : >"$floor_log"
  VALKORE_PRESENT_LOG="$floor_log" LD_PRELOAD="$counter" DISPLAY=$display "$floor" &
  local floor_pid=$!
  pids+=("$floor_pid")
  echo "== beside the peer and the floor: the window's attract pages, xgalaga -nosound -window and valkore-bench-floor, $seconds s at the same time, $rounds times"
  sleep 6  # past the check screen
  DISPLAY=$valkore_display xdotool mousemove 10 10
  # One line of counts: valkore's presentations and their time, the floor's
  # presentations, the CPU of the three programs and of their X servers,
  # the wake-ups of the three programs, the time of the floor's count.
  sample() {
    local c t f u
    read -r c t _ < <(presented "$log")
    read -r f u _ < <(presented "$floor_log")
    echo "$c $t $f $(cpu_ns "$game_pid") $(cpu_ns "$peer_pid") $(cpu_ns "$floor_pid")" \
      "$(cpu_ns "$valkore_xvfb") $(cpu_ns "$peer_xvfb") $(cpu_ns "$floor_xvfb")" \
      "$(wakeups "$game_pid") $(wakeups "$peer_pid") $(wakeups "$floor_pid") $u"
  }
  local round
  for round in $(seq "$rounds"); do
    local a b d=() i
    thread_ns "$game_pid" >"$tmp/threads.0"
    read -ra a < <(sample)
    sleep "$seconds"
    read -ra b < <(sample)
    thread_ns "$game_pid" >"$tmp/threads.1"
    for i in "${!a[@]}"; do d[i]=$((b[i] - a[i])); done
    local wall=${d[1]}
    # xgalaga waits for its timer once a frame (rt_sigsuspend): its frames
    # are counted for 3 s after the measure.
    timeout 3 strace -f -c -e trace=rt_sigsuspend -p "$peer_pid" -o "$tmp/peer.strace" 2>/dev/null || true
    local peer_waits
    peer_waits=$(awk '$NF == "rt_sigsuspend" {print $4}' "$tmp/peer.strace")
    echo "  -- round $round"
    printf "  valkore  %s   (its X server %5.2f %%)\n" "$(figures "${d[0]}" "${d[3]}" "${d[9]}" "$wall")" \
      "$(percent "${d[6]}" "$wall")"
    printf "  xgalaga  %s   (its X server %5.2f %%)\n" \
      "$(figures "$(echo "${peer_waits:-0} * $wall / 3000000000" | bc)" "${d[4]}" "${d[10]}" "$wall")" \
      "$(percent "${d[7]}" "$wall")"
    # The floor's presentations over the same wall time as valkore's.
    printf "  floor    %s   (its X server %5.2f %%)\n" \
      "$(figures "$(echo "${d[2]} * $wall / ${d[12]}" | bc)" "${d[5]}" "${d[11]}" "$wall")" \
      "$(percent "${d[8]}" "$wall")"
    thread_split "$tmp/threads.0" "$tmp/threads.1" "$wall"
    printf "  valkore / floor CPU %.2f   valkore / xgalaga CPU %.2f\n" "$(echo "${d[3]} / ${d[5]}" | bc -l)" \
      "$(echo "${d[3]} / ${d[4]}" | bc -l)"
  done
  kill "$peer_pid" "$floor_pid" 2>/dev/null || true
  wait "$floor_pid" 2>/dev/null || true
  display=$valkore_display
  stop_program
  kill "$valkore_xvfb" "$peer_xvfb" "$floor_xvfb" 2>/dev/null || true
  wait "$valkore_xvfb" "$peer_xvfb" "$floor_xvfb" 2>/dev/null || true
}

if [ "$what" = all ]; then
  run "full screen" 1024x768x24
  run "window" 800x480x24
fi
beside_peer
