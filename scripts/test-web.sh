#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The browser build's end-to-end test: installs what is missing (emscripten, chromium, the test's node module),
# builds the page, serves it on a loopback port of its own, and drives it in headless Chromium. Replays played
# in the page are compared with the native headless game, which is built here when no build of it is at hand.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

need=()
command -v emcmake >/dev/null 2>&1 || need+=(emscripten)
command -v chromium >/dev/null 2>&1 || need+=(chromium)
command -v node >/dev/null 2>&1 || need+=(nodejs)
command -v npm >/dev/null 2>&1 || need+=(npm)
command -v python3 >/dev/null 2>&1 || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then scripts/deps.sh "${need[@]}" cmake build-essential; fi
if [ ! -d web/node_modules/playwright-core ]; then
  (cd web && npm install --no-audit --no-fund --no-package-lock)
fi

dist="$root/build/web-test-dist"
rm -rf "$dist"
VORLANE_WEB_DIST="$dist" scripts/build-web.sh

# The page's bounded reading of replays, on its own in Node.
node web/bounded_test.mjs

# The headless game the page is compared with: an existing build brought up to date, or one made here.
exe="${VORLANE_EXE:-}"
if [ -z "$exe" ]; then
  native=build/web-native
  for candidate in build/dev build/release; do
    if [ -f "$candidate/CMakeCache.txt" ]; then native="$candidate"; break; fi
  done
  if [ ! -f "$native/CMakeCache.txt" ]; then
    cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DVORLANE_SDL=OFF -DVORLANE_TESTS=OFF \
      -DVORLANE_BENCH=OFF >/dev/null
  fi
  cmake --build "$native" --target vorlane -j "$(nproc)" >/dev/null
  exe="$root/$native/vorlane"
fi

# The replays the page plays: the game's golden runs and the page's own walk.
mkdir -p "$dist/replays"
cp web/*.replay "$dist/replays/"
if compgen -G "tests/cli/golden/*.replay" >/dev/null; then cp tests/cli/golden/*.replay "$dist/replays/"; fi

# The one-file page is opened from a folder of its own, so it cannot lean on the files beside the served page.
lone="$root/build/web-test-file"
rm -rf "$lone" && mkdir -p "$lone" && cp "$dist/vorlane.html" "$lone/"

port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
python3 -m http.server --bind 127.0.0.1 --directory "$dist" "$port" >"$root/build/web-test-server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
  sleep 0.1
done

# Every test in Chromium made to look like a browser that cannot suspend WebAssembly itself: the page's one
# module needs no such thing.
VORLANE_WEB_URL="http://127.0.0.1:$port/" VORLANE_WEB_FILE="$lone/vorlane.html" VORLANE_EXE="$exe" \
  VORLANE_REPLAYS="$dist/replays" node web/e2e.mjs

# The page's side of the board, against a real vorlane-board beside the native game when one is built.
board_exe="$(dirname "$exe")/vorlane-board"
if [ -x "$board_exe" ]; then
  VORLANE_WEB_URL="http://127.0.0.1:$port/" VORLANE_BOARD_EXE="$board_exe" node web/board_e2e.mjs
fi
