#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Formats the tracked C++ sources with the checked-in .clang-format:  scripts/format.sh
# With --check it changes nothing and fails, naming each place, when a file is not formatted (CI runs this).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null 2>&1 || scripts/deps.sh clang-format
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h')
else  # a copy of the sources without git: every C++ file of the project's own folders
  mapfile -t files < <(find src tests bench fuzz \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) | sort)
fi
if [ "${1:-}" = --check ]; then
  clang-format --dry-run -Werror "${files[@]}"
  echo "format: ${#files[@]} files formatted"
else
  clang-format -i "${files[@]}"
fi
