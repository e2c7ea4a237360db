#!/usr/bin/env bash
# Formats the tracked C++ sources with the checked-in .clang-format:  scripts/format.sh
# With --check it changes nothing and fails, naming each place, when a file is not formatted (CI runs this).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null 2>&1 || scripts/deps.sh clang-format
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h')
if [ "${1:-}" = --check ]; then
  clang-format --dry-run -Werror "${files[@]}"
  echo "format: ${#files[@]} files formatted"
else
  clang-format -i "${files[@]}"
fi
