#!/usr/bin/env bash
# Builds the browser version into web-dist/: index.html, its scripts, vorlane.js and vorlane.wasm. Serve the
# folder with any static web server (python3 -m http.server --bind 127.0.0.1 -d web-dist) and open the page.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="${VORLANE_WEB_DIST:-$root/web-dist}"
build="$root/build/web"

if ! command -v emcmake >/dev/null 2>&1; then
  scripts/deps.sh emscripten cmake
fi
# Debian's emscripten finds its own node modules only through NODE_PATH.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"

mkdir -p "$out"
cp "$build/vorlane.js" "$build/vorlane.wasm" "$out/"
cp web/index.html web/page.js web/keys.js "$out/"
echo "web-dist ready: $out"
