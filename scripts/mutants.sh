#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes each single fault of a list in a scratch copy of the tree, builds, runs the suite, and says which
# faults the suite kills (and by which test) and which survive. Not run by CI: a full pass takes some minutes.
#
#   scripts/mutants.sh [LIST]      LIST: scripts/mutants.list (FILE<TAB>TEXT<TAB>REPLACEMENT a line, \n for a
#                                  line break in TEXT and REPLACEMENT)
#   MUTANT_SECONDS: the bound on one fault's build and tests (default 300); a fault that exceeds it counts as
#   killed by the time-out. MUTANTS_ONLY=REGEX: only the faults whose line matches.
set -euo pipefail
cd "$(dirname "$0")/.."
list="$(realpath "${1:-scripts/mutants.list}")"
per="${MUTANT_SECONDS:-300}"
jobs="${JOBS:-6}"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vorlane-mutants.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# The tree as committed and as edited now, without builds.
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -C "$scratch" -xf -
cd "$scratch"
echo "mutants: building the unchanged tree in $scratch"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs" >/dev/null
ctest --preset dev -j "$jobs" >/dev/null || { echo "mutants: the unchanged tree fails its tests" >&2; exit 2; }

# apply FILE TEXT REPLACEMENT: exits 3 where TEXT is not in FILE exactly once.
apply() {
  python3 - "$@" <<'PY'
import sys
path, text, to = sys.argv[1], sys.argv[2].replace("\\n", "\n"), sys.argv[3].replace("\\n", "\n")
s = open(path).read()
if s.count(text) != 1:
    sys.exit(3)
open(path, "w").write(s.replace(text, to))
PY
}

survived=0 killed=0 total=0
while IFS=$'\t' read -r file text to; do
  case "$file" in '' | '#'*) continue ;; esac
  if [ -n "${MUTANTS_ONLY:-}" ] && ! printf '%s\t%s\t%s\n' "$file" "$text" "$to" | grep -Eq -- "$MUTANTS_ONLY"; then
    continue
  fi
  total=$((total + 1))
  what="$file: '$text' -> '$to'"
  keep="$(mktemp)"
  cp "$file" "$keep"
  if ! apply "$file" "$text" "$to"; then
    echo "NOT FOUND  $what"
    mv "$keep" "$file"
    continue
  fi
  start=$SECONDS
  if ! timeout "$per" cmake --build --preset dev -j "$jobs" >build.log 2>&1; then
    verdict="KILLED     (it does not build)"
  else
    left=$((per - (SECONDS - start)))
    [ "$left" -gt 10 ] || left=10
    if timeout "$left" ctest --preset dev -j "$jobs" --timeout 60 >test.log 2>&1; then
      verdict="SURVIVED"
    else
      failed="$(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\).*(\(Failed\|Timeout\|Subprocess aborted\|SEGFAULT\|Exception\)).*/\1/p' test.log |
        head -n 3 | paste -sd ' ' -)"
      verdict="KILLED     by ${failed:-the time-out}"
    fi
  fi
  mv "$keep" "$file"
  touch "$file"  # newer than the fault's objects, so the next build compiles it again
  case "$verdict" in SURVIVED) survived=$((survived + 1)) ;; *) killed=$((killed + 1)) ;; esac
  printf '%-10s %s  (%d s)\n' "${verdict%% *}" "$what" $((SECONDS - start))
  [ "${verdict%% *}" = SURVIVED ] || printf '           %s\n' "${verdict#KILLED     }"
done <"$list"
echo "mutants: $total faults, $killed killed, $survived survived"
