#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How much of the game a fuzz target's corpus reaches:  fuzz/coverage.sh NAME
# Builds the fuzz targets with clang's source coverage in build/fuzz-cov, plays NAME's seeds and what
# fuzz/run.sh has found (build/fuzz/corpus/NAME) once each, and prints the line coverage of each source file
# the headless game is made of (the window and browser hosts are not in it).
set -euo pipefail
cd "$(dirname "$0")/.."
name="$1"
scripts/deps.sh clang libclang-rt-dev llvm
build=build/fuzz-cov
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLANE_FUZZ=ON \
  -DVORLANE_SDL=OFF -DVORLANE_TESTS=OFF -DVORLANE_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate" >/dev/null
cmake --build "$build" --target "${name}_fuzz" -j "$(nproc)" >/dev/null
inputs=(fuzz/corpus/"$name")
[ -d "build/fuzz/corpus/$name" ] && inputs+=("build/fuzz/corpus/$name")
if [ "$name" = game ] || [ "$name" = replay ]; then inputs+=(tests/cli/golden web); fi
rm -f "$build/$name.profraw"
LLVM_PROFILE_FILE="$build/$name.profraw" "$build/${name}_fuzz" -runs=0 "${inputs[@]}" >/dev/null 2>&1
llvm-profdata merge -sparse "$build/$name.profraw" -o "$build/$name.profdata"
mapfile -t sources < <(git ls-files 'src/*.cpp' | grep -v -e '^src/hosts/sdl/' -e '^src/hosts/web/' -e '^src/main.cpp$')
# Filename and the three line columns (lines, missed, cover) of llvm-cov's table.
llvm-cov report "$build/${name}_fuzz" -instr-profile="$build/$name.profdata" "${sources[@]}" |
  awk 'NF > 10 && $1 != "Filename" { printf "%-32s %6s lines %6s missed %8s\n", $1, $8, $9, $10 }'
