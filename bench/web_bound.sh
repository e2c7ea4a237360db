#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a flood of replay costs the page, measured from outside in headless Chromium: links of deflate "bombs"
# (a replay line repeated, compressed; a link of 1 MB unpacks into some 390 MB of text), a fetched replay of
# 9 MiB, a dropped file of 50 MB, and a real shared link for comparison. For each: the time from the
# navigation to the page's sentence (or, for the real link, to its replay running), the time the page spent
# reading the replay, what the page holds in memory afterwards (JavaScript heap and ArrayBuffers) and the peak
# resident memory of the tab's renderer process.
#
#   bench/web_bound.sh [WEB-DIST]
#
# WEB-DIST is the served page's folder (default web-dist; scripts/build-web.sh makes it). Needs chromium and the
# page test's node module (scripts/test-web.sh installs both). RUNS=N opens each N times (default 3) and reports
# the medians; SIZES="65536 262144 1000000" the links' lengths in characters.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "${1:-web-dist}")
[ -f "$dir/index.html" ] || { echo "web_bound.sh: $dir/index.html is missing; run scripts/build-web.sh" >&2; exit 2; }
[ -d web/node_modules/playwright-core ] || { echo "web_bound.sh: run scripts/test-web.sh once first" >&2; exit 2; }
VORLANE_WEB_DIR="$dir" node bench/web_bound.mjs
