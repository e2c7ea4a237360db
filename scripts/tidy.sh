#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs clang-tidy with the checks in .clang-tidy over every C++ source in src/ that the dev build compiles
# (its compile_commands.json), in parallel; fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"
[ -f "$build/compile_commands.json" ] || { echo "tidy.sh: no $build/compile_commands.json (configure the dev preset first)" >&2; exit 2; }
command -v clang-tidy >/dev/null || scripts/deps.sh clang-tidy
# Only the files the build compiles: a host whose library is missing here (the page's) is not in the list.
mapfile -t files < <(python3 -c '
import json, os, sys
root = os.getcwd() + "/src/"
seen = sorted({e["file"] for e in json.load(open(sys.argv[1]))
               if e["file"].startswith(root)})
print("\n".join(seen))' "$build/compile_commands.json")
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
# GCC's own warning flags mean nothing to clang: say so instead of reporting them.
printf '%s\n' "${files[@]}" |
  xargs -P "${JOBS:-$(nproc)}" -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option >"$out" 2>/dev/null || true
if grep -E "(warning|error):" "$out"; then
  echo "tidy.sh: clang-tidy found the above in src/" >&2
  exit 1
fi
echo "tidy.sh: ${#files[@]} files, no findings"
