#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the browser version into web-dist/: the served page (index.html, its scripts, and the game's module,
# vorlane.js and vorlane.wasm, one for every browser; its manifest, icons and service worker, which keeps it
# for playing offline; serve the folder with any static web server, e.g.
# python3 -m http.server --bind 127.0.0.1 -d web-dist) and vorlane.html, the same game in one file that plays
# when opened from disk. Options given are passed to the CMake configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="${VORLANE_WEB_DIST:-$root/web-dist}"
build="${VORLANE_WEB_BUILD:-$root/build/web}"

if ! command -v emcmake >/dev/null 2>&1; then
  scripts/deps.sh emscripten cmake
fi
# Debian's emscripten finds its own node modules only through NODE_PATH.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

mkdir -p "$out"
# A folder built before the page had one module keeps no stale second one.
rm -f "$out/vorlane-jspi.js" "$out/vorlane-jspi.wasm"
cp "$build/vorlane.js" "$build/vorlane.wasm" "$out/"
cp web/index.html web/*.js web/manifest.webmanifest "$out/"
# The page names the project version CMake was given.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")"
sed -i "s|</title>|&\\n<meta name=\"version\" content=\"$version\">|" "$out/index.html"

# The page's icons: the desktop icon's man (2 x 2 squares on 32 x 32), drawn as PNGs of 192
# and 512 pixels for the manifest, and the SVG itself as the favicon.
mkdir -p "$out/icons"
cp dist/icons/org.vorlane.Vorlane.svg "$out/icons/vorlane.svg"
python3 - "$out/icons" dist/icons/org.vorlane.Vorlane.svg <<'PY'
import pathlib, re, struct, sys, zlib
out, svg = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]).read_text()
squares = [(int(x), int(y)) for x, y in re.findall(r'<rect x="(\d+)" y="(\d+)" width="2" height="2"/>', svg)]
assert squares, "the icon's squares are read from its SVG"
def png(size):
    scale = size // 32
    lit = {(x * scale + i, y * scale + j) for x, y in squares for i in range(2 * scale) for j in range(2 * scale)}
    pad = (size - 32 * scale) // 2
    rows = b"".join(b"\0" + bytes(255 if (c - pad, r - pad) in lit else 0 for c in range(size)) for r in range(size))
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
for size in (192, 512):
    (out / f"vorlane-{size}.png").write_bytes(png(size))
PY

# The service worker keeps what the page loads, under a version named by the files' contents, so that any
# change to them makes a new version that replaces the old at the next load.
python3 - "$out" <<'PY'
import hashlib, json, pathlib, re, sys
out = pathlib.Path(sys.argv[1])
modules = ["vorlane.wasm"]
page = (out / "index.html").read_text()
loaded = re.findall(r'<(?:script src|link rel="(?:icon|manifest|apple-touch-icon)" href)="([\w./-]+)"', page)
shell = ["index.html", *loaded, "icons/vorlane-512.png"]
digest = hashlib.sha256()
for name in shell + modules:
    digest.update(name.encode() + b"\0" + (out / name).read_bytes())
sw = (out / "sw.js").read_text()
sw, n = re.subn(r'^const version = .*;$', f'const version = "{digest.hexdigest()[:16]}";', sw, flags=re.M)
sw, m = re.subn(r'^const shell = \[\];', f"const shell = {json.dumps(shell)};", sw, flags=re.M)
sw, k = re.subn(r'^const modules = \[\];', f"const modules = {json.dumps(modules)};", sw, flags=re.M)
assert n == m == k == 1, "sw.js names its version, its shell and its modules"
(out / "sw.js").write_text(sw)
PY

# The one-file game: the page with its scripts written into it and the module's WebAssembly as base64, which
# the page hands to the module instead of fetching it (a page opened from disk may fetch nothing).
python3 - "$out" <<'PY'
import base64, pathlib, re, sys
out = pathlib.Path(sys.argv[1])
page = (out / "index.html").read_text()
# From disk there is nothing beside the page to install or fetch: no manifest, no service worker, and the
# favicon goes inside.
page = re.sub(r'<link rel="(?:manifest|apple-touch-icon)" href="[^"]*">\n', "", page)
page = page.replace('<script src="offline.js"></script>\n', "")
icon = base64.b64encode((out / "icons/vorlane.svg").read_bytes()).decode()
page = page.replace('href="icons/vorlane.svg"', 'href="data:image/svg+xml;base64,' + icon + '"')
def inline(name):
    text = (out / name).read_text()
    # A script's text ends at the first "</script" whatever the JavaScript around it means.
    return "<script>\n" + text.replace("</script", "<\\/script") + "\n</script>"
modules = {"vorlane.js": ("vorlaneWasm", "vorlane.wasm")}
def script(name):
    if name in modules:
        variable, wasm = modules[name]
        data = base64.b64encode((out / wasm).read_bytes()).decode()
        return '<script>window.' + variable + ' = "' + data + '";</script>\n' + inline(name)
    return inline(name)
page, count = re.subn(r'<script src="([\w.-]+)"></script>', lambda m: script(m.group(1)), page)
assert count >= 3 and all(v in page for v, _ in modules.values()), "index.html loads the module and the page's scripts"
(out / "vorlane.html").write_text(page)
PY
echo "web-dist ready: $out (vorlane.html is the one-file game)"
