#!/usr/bin/env bash
# Draws the desktop icon from the man's 7 x 12 picture (the same rows the window uses for its icon): the white
# figure on a black square, as a scalable SVG (doubled on 32 x 32) and a 48 x 48 PNG (tripled). Run it after
# changing the picture; both files are kept in the repository so that installing needs no image tools.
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
} > vorlane.svg

# The PNG: the figure tripled (21 x 36) and centred on 48 x 48, written as a plain PPM first.
png=48 px0=13 py0=6
ppm=$(mktemp)
trap 'rm -f "$ppm"' EXIT
{
  echo "P3 $png $png 255"
  for ((y = 0; y < png; y++)); do
    line=""
    for ((x = 0; x < png; x++)); do
      fx=$(((x - px0) / 3)) fy=$(((y - py0) / 3))
      lit=0
      if ((x >= px0 && y >= py0 && fx < 7 && fy < 12)); then
        row=${rows[$fy]}
        [ "${row:$fx:1}" != "." ] && lit=1
      fi
      if ((lit)); then line+="255 255 255 "; else line+="0 0 0 "; fi
    done
    echo "$line"
  done
} > "$ppm"
if command -v convert >/dev/null; then
  convert "$ppm" -define png:color-type=2 vorlane.png
else
  echo "make_icon.sh: ImageMagick's convert is missing; vorlane.png left as it was" >&2
fi
