#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the browser version into web-dist/: the served page (index.html, its scripts, and the game's module
# twice over: vorlane-jspi.js and vorlane-jspi.wasm for browsers that suspend WebAssembly themselves,
# vorlane.js and vorlane.wasm with Asyncify for the others; serve the folder with any static web server, e.g.
# python3 -m http.server --bind 127.0.0.1 -d web-dist) and vorlane.html, the same game in one file that plays
# when opened from disk. Options given are passed to both CMake configurations.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="${VORLANE_WEB_DIST:-$root/web-dist}"
build="${VORLANE_WEB_BUILD:-$root/build/web}"
build_jspi="$build-jspi"

if ! command -v emcmake >/dev/null 2>&1; then
  scripts/deps.sh emscripten cmake
fi
# Debian's emscripten finds its own node modules only through NODE_PATH.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORLANE_WEB_JSPI=OFF "$@" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
emcmake cmake -S "$root" -B "$build_jspi" -DCMAKE_BUILD_TYPE=Release -DVORLANE_WEB_JSPI=ON "$@" >/dev/null
cmake --build "$build_jspi" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

mkdir -p "$out"
cp "$build/vorlane.js" "$build/vorlane.wasm" "$build_jspi/vorlane-jspi.js" "$build_jspi/vorlane-jspi.wasm" "$out/"
cp web/index.html web/*.js "$out/"
# The page names the project version CMake was given.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")"
sed -i "s|<title>vorlane</title>|&\\n<meta name=\"version\" content=\"$version\">|" "$out/index.html"

# The one-file game: the page with its scripts written into it and both modules' WebAssembly as base64, which
# the page hands to the module it picks instead of fetching it (a page opened from disk may fetch nothing).
python3 - "$out" <<'PY'
import base64, pathlib, re, sys
out = pathlib.Path(sys.argv[1])
page = (out / "index.html").read_text()
def inline(name):
    text = (out / name).read_text()
    # A script's text ends at the first "</script" whatever the JavaScript around it means.
    return "<script>\n" + text.replace("</script", "<\\/script") + "\n</script>"
modules = {"vorlane.js": ("vorlaneWasm", "vorlane.wasm"), "vorlane-jspi.js": ("vorlaneWasmJspi", "vorlane-jspi.wasm")}
def script(name):
    if name in modules:
        variable, wasm = modules[name]
        data = base64.b64encode((out / wasm).read_bytes()).decode()
        return '<script>window.' + variable + ' = "' + data + '";</script>\n' + inline(name)
    return inline(name)
page, count = re.subn(r'<script src="([\w.-]+)"></script>', lambda m: script(m.group(1)), page)
assert count >= 3 and all(v in page for v, _ in modules.values()), "index.html loads both modules and the page's scripts"
(out / "vorlane.html").write_text(page)
PY
echo "web-dist ready: $out (vorlane.html is the one-file game)"
