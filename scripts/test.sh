#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the game and every test (installing what is missing) and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build-essential cmake pkg-config libsdl2-dev libstb-dev libsqlite3-dev libpq-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb \
  libcpp-httplib-dev nlohmann-json3-dev libssl-dev libcurl4-openssl-dev
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
ctest --preset dev
