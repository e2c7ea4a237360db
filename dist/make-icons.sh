#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the desktop icons from the man's 7 x 12 icon (the same rows the window uses for its icon): the white
# figure on a black square, as a scalable SVG (doubled on 32 x 32), PNGs of 48, 128 and 256 pixels and the
# Windows icon. Run it after changing the icon; the files are kept in the repository so that building and
# installing need no image tools.
set -euo pipefail
cd "$(dirname "$0")"

rows=(
  "..333.."
  ".33333."
  ".33333."
  "..333.."
  "...3..."
  "3333333"
  "..333.."
  "..333.."
  "..333.."
  "..333.."
  "..3.3.."
  ".3...3."
)
size=32 x0=9 y0=4 # the figure doubled (14 x 24) and centred

{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 $size $size\" width=\"$size\" height=\"$size\" shape-rendering=\"crispEdges\">"
  echo "  <rect width=\"$size\" height=\"$size\" rx=\"3\" fill=\"#000000\"/>"
  echo '  <g fill="#ffffff">'
  for y in "${!rows[@]}"; do
    row=${rows[$y]}
    for ((x = 0; x < ${#row}; x++)); do
      if [ "${row:$x:1}" != "." ]; then
        echo "    <rect x=\"$((x0 + 2 * x))\" y=\"$((y0 + 2 * y))\" width=\"2\" height=\"2\"/>"
      fi
    done
  done
  echo '  </g>'
  echo '</svg>'
} > icons/org.vorlane.Vorlane.svg

# The PNGs (48, 128 and 256 pixels) and the Windows icon: the figure as a bitmap, each pixel scaled up to a
# square block (3, 8 and 16 pixels) and centred on black. ImageMagick draws them.
# (A bare `convert` on PATH may be some other program: ImageMagick is asked for by its package.)
../scripts/deps.sh imagemagick
pbm=$(mktemp --suffix=.pbm)
trap 'rm -f "$pbm"' EXIT
{
  echo "P1 7 12"
  for row in "${rows[@]}"; do
    line=""
    for ((x = 0; x < ${#row}; x++)); do
      if [ "${row:$x:1}" != "." ]; then line+="0 "; else line+="1 "; fi
    done
    echo "$line"
  done
} > "$pbm"
for pair in 48:3 128:8 256:16; do
  px=${pair%%:*} scale=${pair##*:}
  convert "$pbm" -filter point -resize "$((scale * 100))%" -background black -gravity center \
    -extent "${px}x${px}" -define png:color-type=2 -strip "icons/org.vorlane.Vorlane-$px.png"
done
convert icons/org.vorlane.Vorlane-256.png icons/org.vorlane.Vorlane-128.png icons/org.vorlane.Vorlane-48.png \
  windows/vorlane.ico
