#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the Windows game (vorlane.exe and SDL2.dll) with Debian's MinGW-w64 into build/windows/, and
# installs the compiler when it is missing. SDL 2 is built from its source: VORLANE_SDL2_SOURCE names the
# release tarball or an unpacked source folder; by default ../shared/vendor/SDL2-2.32.10.tar.gz beside the
# repository, checked against the SHA-256 recorded here.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

sdl_version=2.32.10
sdl_sha256=8087bad3d8ad2f1afbc8f53152b3e0a480ab4303acb4cb998cbca5a69a7581a0
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
work="$root/build/windows"
jobs="${VORLANE_JOBS:-$(nproc)}"

command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || scripts/deps.sh g++-mingw-w64-x86-64-posix cmake
command -v cmake >/dev/null 2>&1 || scripts/deps.sh cmake
# The PNG writer of the screenshots: header-only, taken from this machine's headers (cmake/mingw-w64-x86_64.cmake).
[ -f /usr/include/stb/stb_image_write.h ] || scripts/deps.sh libstb-dev

source="${VORLANE_SDL2_SOURCE:-}"
if [ -z "$source" ]; then
  # Beside the repository; for a git worktree, beside the repository it was made from.
  source="$root/../shared/vendor/SDL2-$sdl_version.tar.gz"
  common="$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)"
  if [ ! -e "$source" ] && [ -n "$common" ]; then
    source="$(dirname "$common")/../shared/vendor/SDL2-$sdl_version.tar.gz"
  fi
  if [ ! -e "$source" ]; then
    echo "build-windows.sh: SDL $sdl_version's source is needed: set VORLANE_SDL2_SOURCE to its tarball" \
      "(SDL2-$sdl_version.tar.gz) or its unpacked folder" >&2
    exit 2
  fi
fi
[ -e "$source" ] || { echo "build-windows.sh: $source: not found" >&2; exit 2; }
source="$(cd "$(dirname "$source")" && pwd)/$(basename "$source")"

# A tarball is checked every time, before anything is built from it or a build of it is used.
sum=""
if [ -f "$source" ]; then
  sum="$(sha256sum "$source" | cut -d' ' -f1)"
  if [ "$sum" != "$sdl_sha256" ] && [ "${VORLANE_SDL2_SHA256:-}" != "$sum" ]; then
    echo "build-windows.sh: $source has SHA-256 $sum, not the $sdl_sha256 this build knows for" \
      "SDL $sdl_version; set VORLANE_SDL2_SHA256=$sum to build with it anyway" >&2
    exit 2
  fi
fi

# SDL, built once for each source it is given and each way of building it: its install prefix remembers
# which. The DLL is stripped of its debug sections, and with the toolchain file's flags carries no build
# folder's path; its link time is that of its source.
sdl_prefix="$work/sdl2"
stamp="$sdl_prefix/.source"
recipe="path-free, stripped, dated and named by its source"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$source $sum $recipe" ] || [ ! -f "$sdl_prefix/bin/SDL2.dll" ]; then
  sdl_src="$source"
  if [ -f "$source" ]; then
    rm -rf "$work/sdl2-src"
    mkdir -p "$work/sdl2-src"
    tar -xzf "$source" -C "$work/sdl2-src" --strip-components=1
    sdl_src="$work/sdl2-src"
  fi
  [ -f "$sdl_src/CMakeLists.txt" ] && grep -q "SDL_MAJOR_VERSION" "$sdl_src/CMakeLists.txt" ||
    { echo "build-windows.sh: $source does not hold SDL 2's source" >&2; exit 2; }
  echo "== SDL $sdl_version for Windows (from $source)"
  rm -rf "$work/sdl2-build" "$sdl_prefix"
  # The linker writes SOURCE_DATE_EPOCH into the DLL's header: the time of SDL's own source, not of the
  # game's last commit, so one build of SDL serves every commit. Without git SDL names itself by its version
  # alone, not by the commit of whatever repository its source lies in.
  sdl_epoch="$(stat -c %Y "$sdl_src/CMakeLists.txt")"
  SOURCE_DATE_EPOCH="$sdl_epoch" cmake -S "$sdl_src" -B "$work/sdl2-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sdl_prefix" \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Git=ON >/dev/null
  SOURCE_DATE_EPOCH="$sdl_epoch" cmake --build "$work/sdl2-build" -j "$jobs" >/dev/null
  SOURCE_DATE_EPOCH="$sdl_epoch" cmake --install "$work/sdl2-build" >/dev/null
  # strip writes the header anew, with the link time it is given.
  SOURCE_DATE_EPOCH="$sdl_epoch" x86_64-w64-mingw32-strip --strip-unneeded "$sdl_prefix/bin/SDL2.dll"
  echo "$source $sum $recipe" > "$stamp"
fi

echo "== vorlane for Windows"
# The toolchain file's flags take effect when a build folder is first configured.
if [ -f "$work/game/CMakeCache.txt" ] && [ "$toolchain" -nt "$work/game/CMakeCache.txt" ]; then
  rm -f "$work/game/CMakeCache.txt"
fi
cmake -S "$root" -B "$work/game" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DSDL2_DIR="$sdl_prefix/lib/cmake/SDL2" -DVORLANE_TESTS=OFF -DVORLANE_BENCH=OFF -DVORLANE_WERROR=ON >/dev/null
cmake --build "$work/game" -j "$jobs"
cp "$sdl_prefix/bin/SDL2.dll" "$work/game/"
echo "Windows build ready: $work/game/vorlane.exe"
