#!/usr/bin/env bash
# The two-thread SDL host under ThreadSanitizer: builds valkore and the SDL
# host's tests with -fsanitize=thread (build-tsan/), runs those tests, then
# plays the real program end to end under Xvfb with the dummy audio driver
# (check screen, attract pages, a game with keys held and typed, Pause,
# Alt+Enter through the display states, Esc). Fails on any report.
# Each step waits for the program's state, read from the presentations the
# preloaded presentation counter logs and from the window's size.
#   tests/robustness/tsan.sh [PLAY_SECONDS]      default 20
set -euo pipefail
cd "$(dirname "$0")/../.."
play=${1:-20}
build=build-tsan
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B "$build" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" -j"$(nproc)" --target valkore test_sdl valkore_present_counter >/dev/null
logs=$(mktemp -d)
export TSAN_OPTIONS="halt_on_error=0 log_path=$logs/tsan"

echo "== the SDL host's tests"
"$build/tests/sdl/test_sdl" --gtest_brief=1 | tail -n 3

echo "== valkore end to end for about $((play + 20)) s"
xvfb=
game=
cleanup() {
  # timeout passes the signal on to the program.
  [ -z "$game" ] || { kill "$game" 2>/dev/null || true; wait "$game" 2>/dev/null || true; }
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  rm -rf "$logs"
}
trap cleanup EXIT
# A display of its own: the server picks a free number and writes it.
Xvfb -displayfd 7 -screen 0 1024x768x24 -nolisten tcp 7>"$logs/display" >/dev/null 2>&1 &
xvfb=$!
# Polls a condition (a command) every 50 ms; fails after $bound seconds.
bound=60
until_true() {
  local tries=$((bound * 20))
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || { echo "   gave up waiting for: $*" >&2; exit 1; }
    sleep 0.05
  done
}
displayed() { [ -s "$logs/display" ]; }
until_true displayed
export DISPLAY=:$(cat "$logs/display")
server_up() { xdotool getmouselocation >/dev/null 2>&1; }
until_true server_up
trace=$logs/trace
: >"$trace"
# A run that outlives its keys has hung: it is killed, and fails.
timeout -s KILL $((play + 120)) env SDL_AUDIODRIVER=dummy VALKORE_PRESENT_TRACE="$trace" \
  LD_PRELOAD="$PWD/$build/libvalkore_present_counter.so" "$build/valkore" &
game=$!
presented() { grep -c '^present' "$trace" || true; }
more_than() { [ "$(presented)" -gt "$1" ]; }
# No presentation across three looks 100 ms apart: the game is held.
held() {
  local before
  before=$(presented)
  for _ in 1 2 3; do
    sleep 0.1
    [ "$(presented)" -eq "$before" ] || return 1
  done
}
window_width() {
  { xdotool search --name '^Untitled$' getwindowgeometry 2>/dev/null || true; } | awk -F'[ x]+' '/Geometry/ {print $3}'
}
width_is_not() { local w; w=$(window_width); [ -n "$w" ] && [ "$w" != "$1" ]; }
# Keys go to the window under the pointer: the full-screen window covers
# the screen, the 320 by 300 window stands at the top left.
hold() { xdotool mousemove 10 10 keydown "$1"; sleep "${2:-0.3}"; xdotool keyup "$1"; }
# The check screen presents a few pictures a second; the attract pages one
# a frame.
until_true more_than 60
before=$(presented)
hold space # a game: a second on the last page, the take-off (308 frames), then stage 1
until_true more_than $((before + 400))
xdotool mousemove 10 10 keydown space
for _ in $(seq $((play / 2))); do hold Left 0.5; hold Right 0.5; xdotool type s; done
xdotool keyup space
hold Pause 0.1 # held by Pause, freed by the next key
until_true held
before=$(presented)
hold x 0.1
until_true more_than "$before"
for _ in 1 2 3; do
  width=$(window_width)
  xdotool mousemove 10 10 keydown alt
  hold Return 0.2
  xdotool keyup alt
  until_true width_is_not "$width"
done
hold Escape 1
status=0
wait $game || status=$?
game=
echo "   exit status $status"
reports=$(cat "$logs"/tsan* 2>/dev/null | grep -c "WARNING: ThreadSanitizer" || true)
echo "   ThreadSanitizer reports: $reports"
if [ "$reports" -ne 0 ]; then
  cat "$logs"/tsan*
  exit 1
fi
[ "$status" -eq 0 ]
