#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The board under load, on loopback only: bench/board_load.py's modes on a PostgreSQL of their own
# (scripts/with-postgres.sh, unless VORLANE_TEST_POSTGRES names one), with the programs of a build folder.
#
#   bench/board_load.sh fault [BUILD] [OPTION...]   two servers, 2,000 runs, one server killed: the checks
#   bench/board_load.sh scale [BUILD] [OPTION...]   runs verified a second with 1, 2 and 4 servers
#   bench/board_load.sh board [BUILD] [OPTION...]   GET /api/board with a million stored runs
#
# BUILD is build/dev by default; the options go to bench/board_load.py (--runs, --names, --clients,
# --workers, ...: see --help there). The fault mode's status says whether its checks held.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-fault}"
build="${2:-build/dev}"
shift $(($# > 2 ? 2 : $#))
if [ -z "${VORLANE_TEST_POSTGRES:-}" ]; then
  exec scripts/with-postgres.sh "$0" "$mode" "$build" "$@"
fi
command -v python3 >/dev/null 2>&1 || scripts/deps.sh python3
command -v psql >/dev/null 2>&1 || scripts/deps.sh postgresql-client
for exe in vorlane vorlane-board; do
  [ -x "$build/$exe" ] || { echo "board_load.sh: no $build/$exe: build it first" >&2; exit 2; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/vorlane-board-load.XXXXXX")"
trap 'rm -rf "$work"' EXIT
python3 bench/board_load.py "$mode" --vorlane "$build/vorlane" --board "$build/vorlane-board" --work "$work" "$@"
