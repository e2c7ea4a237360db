#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The page on a phone, measured from outside in headless Chromium (390 x 844 with touch, the CPU slowed four
# times by Chromium's throttling): the time to the first picture and the bytes sent over the wire on a first
# visit and on a later one (the page reloaded in the same browser), then the time from a touch on a control to
# its key reaching the game, with the CPU at full speed and slowed.
#
#   bench/web_phone.sh [WEB-DIST]
#
# WEB-DIST is the served page's folder (default web-dist; scripts/build-web.sh makes it). Needs chromium and the
# page test's node module (scripts/test-web.sh installs both). RUNS=N visits N times (default 3) and reports the
# medians; TAPS=N touches (default 20); CPU_SLOWDOWN=N (default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "${1:-web-dist}")
[ -f "$dir/index.html" ] || { echo "web_phone.sh: $dir/index.html is missing; run scripts/build-web.sh" >&2; exit 2; }
[ -d web/node_modules/playwright-core ] || { echo "web_phone.sh: run scripts/test-web.sh once first" >&2; exit 2; }
VORLANE_WEB_DIR="$dir" node bench/web_phone.mjs
