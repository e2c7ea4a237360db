#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What touching one header costs: for each header named (by default the game's core headers), the number of
# translation units and links a build would redo, and, with TIME=1, the seconds that rebuild takes. Builds its
# own Ninja tree (build/rebuild-cost, the dev settings) once; the headers' times are put back after each count,
# so nothing is left to rebuild. The tree does not regenerate itself: run it again after adding a file with
# the folder removed.
#   bench/rebuild_cost.sh [HEADER...]       e.g. bench/rebuild_cost.sh src/play/play.hpp
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/rebuild-cost
jobs="${JOBS:-$(nproc)}"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLANE_WERROR=ON -DCMAKE_SUPPRESS_REGENERATION=ON >/dev/null
fi
ninja -C "$dir" -j "$jobs" >/dev/null
if [ $# -eq 0 ]; then
  set -- src/pc/screen.hpp src/pc/sound.hpp src/interface/host.hpp src/game/game.hpp src/level/level_data.hpp \
    src/scoring/scoring.hpp src/play/play.hpp src/shell/shell.hpp src/halftime/halftime.hpp \
    src/replay/replay_file.hpp src/driver/run.hpp
fi
total=$(ninja -C "$dir" -t commands | grep -c -- ' -c ' || true)
printf '%-32s %6s %6s %8s   (of %d translation units)\n' header units links seconds "$total"
for h in "$@"; do
  [ -f "$h" ] || { echo "no such header: $h" >&2; exit 2; }
  stamp=$(stat -c %Y "$h")
  touch "$h"
  plan=$(ninja -C "$dir" -n | grep -E '^\[[0-9]+/[0-9]+\]' || true)
  units=$(grep -c 'Building CXX' <<<"$plan" || true)
  links=$(grep -c 'Linking' <<<"$plan" || true)
  secs=-
  if [ "${TIME:-0}" = 1 ]; then
    start=$(date +%s.%N)
    ninja -C "$dir" -j "$jobs" >/dev/null
    secs=$(printf '%.1f' "$(echo "$(date +%s.%N) - $start" | bc)")
  fi
  touch -d "@$stamp" "$h"
  # A timed rebuild left outputs newer than the header: nothing more to do. An untimed count left the outputs
  # as they were, older than nothing, since the header's own time is back.
  printf '%-32s %6s %6s %8s\n' "$h" "$units" "$links" "$secs"
done
