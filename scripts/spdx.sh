#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the licence line (SPDX-License-Identifier: GPL-3.0-or-later) at the top of every source file of the
# project that lacks it:  scripts/spdx.sh
# With --check it changes nothing and fails, naming each file without the line (CI runs this).
# The line opens the file, in the file's own comment form, or follows its first line where that must stay
# first (a #! line, an HTML doctype). Sources are the tracked files and the new ones git does not ignore;
# the test data (replays, dumps, fuzz seeds) is no source.
set -euo pipefail
cd "$(dirname "$0")/.."
id="SPDX-License-Identifier: GPL-3.0-or-later"

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *)
    echo "usage: scripts/spdx.sh [--check]" >&2
    exit 2
    ;;
esac

if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard | LC_ALL=C sort -u)
else # a copy of the sources without git
  mapfile -t files < <(find . -path ./build -prune -o -path ./.git -prune -o -type f -printf '%P\n' | LC_ALL=C sort)
fi

# The comment that carries the line in FILE, or nothing for a file that is no source.
comment_for() {
  case "$1" in
    tests/cli/golden/* | fuzz/corpus/* | */node_modules/*) return ;;
    *.cpp | *.hpp | *.h | *.c | *.js | *.mjs | *.rc.in) echo "// $id" ;;
    *.sh | *.py | *.cmake | CMakeLists.txt | */CMakeLists.txt | debian/rules) echo "# $id" ;;
    *.nsi | *.nsh) echo "; $id" ;;
    *.html) echo "<!-- $id -->" ;;
    *.[1-8]) echo ".\\\" $id" ;;
    *)
      # A script without a suffix (.ci/run): known by its #! line.
      [ -f "$1" ] && head -c 2 "$1" | grep -q '^#!' && echo "# $id"
      ;;
  esac
}

missing=0
for f in "${files[@]}"; do
  [ -f "$f" ] || continue # deleted but still tracked
  line="$(comment_for "$f" || true)"
  [ -n "$line" ] || continue
  # Already there when one of the first three lines carries it.
  head -n 3 "$f" | grep -qF "$id" && continue
  if [ "$check" -eq 1 ]; then
    echo "spdx: $f has no line '$id'" >&2
    missing=$((missing + 1))
    continue
  fi
  first="$(head -n 1 "$f")"
  tmp="$(mktemp "$f.spdx.XXXXXX")"
  case "$first" in
    '#!'* | '<!doctype'* | '<!DOCTYPE'*) { printf '%s\n%s\n' "$first" "$line"; tail -n +2 "$f"; } >"$tmp" ;;
    *) { printf '%s\n' "$line"; cat "$f"; } >"$tmp" ;;
  esac
  chmod --reference="$f" "$tmp"
  mv "$tmp" "$f"
  echo "spdx: $f"
done

if [ "$check" -eq 1 ]; then
  if [ "$missing" -gt 0 ]; then
    echo "spdx: $missing source files have no licence line: run scripts/spdx.sh" >&2
    exit 1
  fi
  echo "spdx: every source file carries its licence line"
fi
