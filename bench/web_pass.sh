#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a main-loop pass costs in the browser against the native game: one long replay (a hundred games of
# level 2, the man walking right on the keyboard, about 900,000 passes) played headless natively and in the
# page in headless Chromium without waiting; prints the passes, the seconds and the nanoseconds a pass of each,
# and their ratio (both times are for the whole run, start-up and replay reading included); then how busy the
# page keeps the browser's main thread while it plays the same replay at the game's own pace.
#
#   bench/web_pass.sh [PATH-TO-VORLANE] [PAGE]
#
# PAGE is the one-file page (default web-dist/vorlane.html; scripts/build-web.sh makes it). Needs chromium and
# the page test's node module (scripts/test-web.sh installs both).
# RUNS=N plays each side N times (default 5) and reports the lowest and the median of each;
# PACED_SECONDS=0 leaves out the part at the game's pace.
# STEADY=1 also gives the cost of a pass once both sides have warmed up (the browser compiles the game's
# hottest code again, faster, a few tenths of a second into a run): a replay ten times as long played whole
# and stopped after its first STEADY_FROM passes (default 2,000,000), each RUNS times; the difference of the
# lowest times over the difference of the passes leaves out start-up and warm-up on both sides.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
exe=${1:-}
if [ -z "$exe" ]; then
  for candidate in build/release/vorlane build/dev/vorlane; do
    if [ -x "$candidate" ]; then exe=$candidate; break; fi
  done
fi
page=$(realpath -m "${2:-web-dist/vorlane.html}")
[ -x "$exe" ] || { echo "web_pass.sh: no vorlane executable; build it first or name it" >&2; exit 2; }
[ -f "$page" ] || { echo "web_pass.sh: $page is missing; run scripts/build-web.sh" >&2; exit 2; }
[ -d web/node_modules/playwright-core ] || { echo "web_pass.sh: run scripts/test-web.sh once first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# bench_replay N: N games of level 2, each 400 s of game time.
bench_replay() {
  echo "100 key Enter"
  echo "200 key c"
  for i in $(seq 0 $(($1 - 1))); do
    t=$((300 + i * 400000))
    echo "$t key p"
    echo "$((t + 100)) key 2"
    echo "$((t + 200)) key Right"
  done
}
bench_replay 100 >"$work/bench.replay"

# Each side RUNS times (by default 5), alternating with nothing else in between; the lowest and the median
# time are reported, since a single run of under a second moves with whatever else the machine is doing.
runs=${RUNS:-5}
exe=$(realpath "$exe")
# The seconds one headless run of the native game takes in the work folder, with the words given.
native_seconds() {
  local start end
  start=$(date +%s.%N)
  (cd "$work" && "$exe" --headless "$@")
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
native_s=""
for _ in $(seq "$runs"); do
  native_s="$native_s${native_s:+,}$(native_seconds --replay bench.replay --dump-state native.json)"
done

# The long replay, played whole and stopped early, for the cost of a pass once warm.
steady_from=""
native_long_s=""
native_part_s=""
if [ "${STEADY:-0}" = 1 ]; then
  bench_replay 1000 >"$work/long.replay"
  steady_from=${STEADY_FROM:-2000000}
  for _ in $(seq "$runs"); do
    native_long_s="$native_long_s${native_long_s:+,}$(native_seconds --replay long.replay \
      --dump-state native-long.json)"
    native_part_s="$native_part_s${native_part_s:+,}$(native_seconds --replay long.replay \
      --stop-after-passes "$steady_from" --dump-state native-part.json)"
  done
fi

RUNS="$runs" VORLANE_PAGE="$page" VORLANE_BENCH_REPLAY="$work/bench.replay" NATIVE_S="$native_s" \
  NATIVE_STATE="$work/native.json" STEADY_FROM="$steady_from" NATIVE_LONG_S="$native_long_s" \
  NATIVE_PART_S="$native_part_s" VORLANE_LONG_REPLAY="$work/long.replay" WORK="$work" \
  node "$root/bench/web_pass.mjs"
