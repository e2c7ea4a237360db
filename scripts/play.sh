#!/usr/bin/env bash
# Builds the game (installing what the build needs when it is missing) and starts it in a window.
# Options are passed on to the game: scripts/play.sh --scale 3
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build-essential cmake libsdl2-dev
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/vorlane "$@"
