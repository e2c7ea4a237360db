#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the store screenshots from the game's own screen dumps: each dist/screenshots/NAME.replay is played
# headless (a first line "# args: ..." adds options, such as where to stop) and its 320 x 200 screen dump
# becomes NAME.png in the colours the window shows, in the picture's 4:3 shape at 1280 x 960. Run it after the
# game's look changes; the PNGs are kept in the repository. Usage: dist/make-screenshots.sh [GAME]
# (default: build/dev/vorlane).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
exe="$(realpath "${1:-build/dev/vorlane}")"
scripts/deps.sh imagemagick python3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for replay in dist/screenshots/*.replay; do
  name="$(basename "$replay" .replay)"
  args="$(sed -n '1s/^# args://p' "$replay")"
  # shellcheck disable=SC2086 # the args line holds several options
  (cd "$work" && "$exe" --headless --replay "$root/$replay" $args --dump-screen "$name.pgm")
  # The dump's colours 0 to 3 in the window's palette: black, cyan, magenta, white.
  python3 - "$work/$name.pgm" "$work/$name.ppm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
magic, size, maxval, pixels = data.split(b"\n", 3)
width, height = map(int, size.split())
palette = [b"\x00\x00\x00", b"\x55\xff\xff", b"\xff\x55\xff", b"\xff\xff\xff"]
out = open(sys.argv[2], "wb")
out.write(b"P6\n%d %d\n255\n" % (width, height))
out.write(b"".join(palette[p & 3] for p in pixels))
PY
  # Each pixel four wide, then the rows stretched to 4:3 as the window does, blending where rows meet.
  convert "$work/$name.ppm" -filter point -resize 400%x100% -filter triangle -resize '1280x960!' \
    -strip "dist/screenshots/$name.png"
  echo "dist/screenshots/$name.png"
done
