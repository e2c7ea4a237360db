#!/usr/bin/env bash
# Builds what players install, into dist-out/, and writes dist-out/SHA256SUMS over all of it:
#   scripts/package.sh deb       the Debian package (vorlane_VERSION_amd64.deb), by CPack
#   scripts/package.sh windows   the Windows zip (vorlane-VERSION-windows-x64.zip), cross-built with MinGW-w64
#   scripts/package.sh web       the one-file browser game (vorlane.html)
#   scripts/package.sh all       all three
# Each installs what it needs when it is missing. The version is the project version in CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="$root/dist-out"
jobs="${VORLANE_JOBS:-$(nproc)}"
version="$(sed -n 's/^project(vorlane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "package.sh: no project version in CMakeLists.txt" >&2; exit 1; }

usage() {
  echo "usage: scripts/package.sh deb|windows|web|all ..." >&2
  exit 2
}

deb() {
  scripts/deps.sh build-essential cmake pkg-config libsdl2-dev libstb-dev libsqlite3-dev libpq-dev dpkg-dev gzip file
  local build="$root/build/package-deb"
  # Debian's own compiler and linker flags (hardening); the game's numbers do not depend on them.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  local cppflags cxxflags ldflags
  cppflags="$(dpkg-buildflags --get CPPFLAGS)"
  cxxflags="$(dpkg-buildflags --get CXXFLAGS)"
  ldflags="$(dpkg-buildflags --get LDFLAGS)"
  rm -rf "$build/packages"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORLANE_TESTS=OFF -DVORLANE_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
    -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
  cmake --build "$build" -j "$jobs"
  (cd "$build" && cpack -G DEB >/dev/null)
  mkdir -p "$out"
  rm -f "$out"/vorlane_*.deb
  cp "$build"/packages/vorlane_"$version"_*.deb "$out/"
  echo "package.sh: $(ls "$out"/vorlane_"$version"_*.deb)"
}

windows() {
  scripts/deps.sh zip
  scripts/build-windows.sh
  local game="$root/build/windows/game" name="vorlane-$version-windows-x64"
  local stage="$root/build/package-windows/$name"
  rm -rf "$root/build/package-windows"
  mkdir -p "$stage"
  cp "$game/vorlane.exe" "$game/SDL2.dll" "$stage/"
  x86_64-w64-mingw32-strip "$stage/vorlane.exe"
  cp README.md "$stage/README.md"
  cp dist/copyright "$stage/COPYRIGHT.txt"
  cp "$root/build/windows/sdl2/share/licenses/SDL2/LICENSE.txt" "$stage/LICENSE-SDL2.txt"
  # The MinGW-w64 runtime (winpthreads and the C runtime's start-up code) and GCC's runtime libraries are
  # linked into vorlane.exe; their licences travel with it.
  cp /usr/share/doc/mingw-w64-common/copyright "$stage/LICENSE-mingw-w64-runtime.txt"
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/LICENSE-gcc-runtime.txt"
  # Text files with CR LF, as Notepad expects; the same timestamps each build.
  for f in "$stage"/*.txt "$stage"/*.md; do sed -i 's/\r*$/\r/' "$f"; done
  find "$stage" -exec touch -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}" {} +
  mkdir -p "$out"
  rm -f "$out"/vorlane-*-windows-x64.zip
  (cd "$stage/.." && find "$name" | LC_ALL=C sort | zip -qX -D "$out/$name.zip" -@)
  echo "package.sh: $out/$name.zip"
}

web() {
  scripts/build-web.sh
  local page="${VORLANE_WEB_DIST:-$root/web-dist}/vorlane.html"
  [ -f "$page" ] || { echo "package.sh: scripts/build-web.sh made no $page" >&2; exit 1; }
  grep -qF "<meta name=\"version\" content=\"$version\">" "$page" ||
    { echo "package.sh: $page does not name version $version" >&2; exit 1; }
  mkdir -p "$out"
  cp "$page" "$out/vorlane.html"
  echo "package.sh: $out/vorlane.html"
}

[ $# -gt 0 ] || usage
for what in "$@"; do
  case "$what" in deb | windows | web | all) ;; *) usage ;; esac
done
for what in "$@"; do
  case "$what" in
    deb) deb ;;
    windows) windows ;;
    web) web ;;
    all)
      deb
      windows
      web
      ;;
  esac
done

# The checksums of everything in dist-out/.
(cd "$out" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
  xargs -r sha256sum > SHA256SUMS)
echo "package.sh: $out/SHA256SUMS"
