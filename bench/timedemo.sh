#!/usr/bin/env bash
# Timedemo figures: valkore-replay --timedemo on each recorded game of the
# autoplayer, then the frame cost of every frame loop at every level of the
# whole game (valkore-bench-timedemo), level 5's stage 1 (54 aliens) and
# stage 5 among them. Frames per second count the whole frame, the
# conversion into the 640 by 600 surface included; beside them the floor
# that memory sets (plain fills of the same bytes) and the ratio of the two,
# whose goal is under 3.
#   bench/timedemo.sh [BUILD_DIR]      default build/
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
replays=tests/headless/replays
for tool in valkore-replay valkore-bench-timedemo; do
  [ -x "$build/$tool" ] || { echo "build $build/$tool first" >&2; exit 1; }
done

for script in "$replays"/*.replay; do
  echo "== valkore-replay --timedemo $script"
  "$build/valkore-replay" --timedemo "$script"
done
echo "== valkore-bench-timedemo $replays/whole_game.replay"
"$build/valkore-bench-timedemo" "$replays/whole_game.replay"
