#!/usr/bin/env bash
# The two-thread SDL host under ThreadSanitizer: builds valkore and the SDL
# host's tests with -fsanitize=thread (build-tsan/), runs those tests, then
# plays the real program end to end under Xvfb with the dummy audio driver
# (check screen, attract pages, a game with keys held and typed, Pause,
# Alt+Enter through the display states, Esc). Fails on any report.
#   tests/robustness/tsan.sh [PLAY_SECONDS]      default 20
set -euo pipefail
cd "$(dirname "$0")/../.."
play=${1:-20}
build=build-tsan
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B "$build" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" -j"$(nproc)" --target valkore test_sdl >/dev/null
logs=$(mktemp -d)
export TSAN_OPTIONS="halt_on_error=0 log_path=$logs/tsan"

echo "== the SDL host's tests"
"$build/tests/sdl/test_sdl" --gtest_brief=1 | tail -n 3

echo "== valkore end to end for about $((play + 20)) s"
display=:$((70 + RANDOM % 20))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$logs"' EXIT
export DISPLAY=$display
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done
# A run that outlives its keys has hung: it is killed, and fails.
SDL_AUDIODRIVER=dummy timeout -s KILL $((play + 120)) "$build/valkore" &
game=$!
# Keys go to the window under the pointer: the full-screen window covers
# the screen, the 320 by 300 window stands at the top left.
hold() { xdotool mousemove 10 10 keydown "$1"; sleep "${2:-0.3}"; xdotool keyup "$1"; }
sleep 12                     # the check screen (slower under the sanitizer), then the attract pages
hold space                   # a game: the take-off, then stage 1
sleep 3
xdotool mousemove 10 10 keydown space
for _ in $(seq $((play / 2))); do hold Left 0.5; hold Right 0.5; xdotool type s; done
xdotool keyup space
hold Pause 0.1; sleep 0.5; hold x 0.1   # held by Pause, freed by the next key
for _ in 1 2 3; do xdotool mousemove 10 10 keydown alt; hold Return 0.2; xdotool keyup alt; sleep 0.7; done
hold Escape 1
status=0
wait $game || status=$?
echo "   exit status $status"
reports=$(cat "$logs"/tsan* 2>/dev/null | grep -c "WARNING: ThreadSanitizer" || true)
echo "   ThreadSanitizer reports: $reports"
if [ "$reports" -ne 0 ]; then
  cat "$logs"/tsan*
  exit 1
fi
[ "$status" -eq 0 ]
