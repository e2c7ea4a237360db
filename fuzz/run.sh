#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one fuzz target of the fuzz preset for a while on its seeds:  fuzz/run.sh NAME SECONDS
# NAME is game, replay, replay_lines or high_scores (fuzz/NAME_fuzz.cpp). The seeds are fuzz/corpus/NAME/ and, for the
# replay readers, the game's own replays; what the fuzzer finds is kept in build/fuzz/corpus/NAME/, a crash
# in build/fuzz/crashes/. Exits non-zero when the target crashed, leaked or timed out on an input.
set -euo pipefail
cd "$(dirname "$0")/.."
name="$1"
seconds="${2:-30}"
build=build/fuzz
exe="$build/${name}_fuzz"
[ -x "$exe" ] || { echo "fuzz/run.sh: $exe is not built (cmake --preset fuzz && cmake --build --preset fuzz)" >&2; exit 2; }

seeds="$build/seeds/$name"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/corpus/$name" "$build/crashes"
cp fuzz/corpus/"$name"/* "$seeds/" 2>/dev/null || true
args=()
if [ "$name" = game ] || [ "$name" = replay ] || [ "$name" = replay_lines ]; then
  cp tests/cli/golden/*.replay web/*.replay "$seeds/" 2>/dev/null || true
  args+=(-dict=fuzz/replay.dict)
fi

# -timeout: a single input that runs longer than this is a run that does not end.
"$exe" "$build/corpus/$name" "$seeds" "${args[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -max_len=4096 -print_final_stats=1 -artifact_prefix="$build/crashes/${name}-" 2>"$build/$name.log" ||
  { tail -n 60 "$build/$name.log" >&2; echo "fuzz/run.sh: $name failed; the input is in $build/crashes/" >&2; exit 1; }
grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' "$build/$name.log" |
  sed "s/^/$name: /"
