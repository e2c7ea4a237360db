#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the game (installing what the build needs when it is missing) and starts it in a window.
# Options are passed on to the game: scripts/play.sh --scale 3
# The game starts in the directory play.sh is run from; it keeps its high scores, recordings and
# screenshots in the player's data folder (~/.local/share/vorlane) and its settings in ~/.config/vorlane.
set -euo pipefail
here="$PWD"
cd "$(dirname "$0")/.."
root="$PWD"
scripts/deps.sh build-essential cmake pkg-config libsdl2-dev libstb-dev libsqlite3-dev libpq-dev
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
cd "$here"
exec "$root/build/release/vorlane" "$@"
