#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds what players install, into dist-out/, and writes dist-out/SHA256SUMS over all of it, signed as
# SHA256SUMS.minisig when a key is given:
#   scripts/package.sh deb       the Debian source package (vorlane_VERSION.dsc, vorlane_VERSION.tar.xz) and
#                                the binary packages built from it by dpkg-buildpackage (vorlane_VERSION_amd64.deb)
#   scripts/package.sh windows   the Windows zip (vorlane-VERSION-windows-x64.zip) and installer
#                                (vorlane-VERSION-windows-x64-setup.exe), cross-built with MinGW-w64
#   scripts/package.sh web       the one-file browser game (vorlane.html)
#   scripts/package.sh all       all three
#   scripts/package.sh sums      nothing new: only the sums (and their signature) of what dist-out/ holds
# Each installs what it needs when it is missing. The version is the project version in CMakeLists.txt.
# The artifacts are reproducible: the same commit makes the same bytes in any folder, their times all being
# the last commit's (SOURCE_DATE_EPOCH, unless it is set already).
# Signing: VORLANE_SIGNING_KEY names a minisign secret key; one with a password reads it from the file
# VORLANE_SIGNING_PASSWORD_FILE names. Without a key the sums are left unsigned, and the script says so.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="$root/dist-out"
jobs="${VORLANE_JOBS:-$(nproc)}"
version="$(sed -n 's/^project(vorlane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "package.sh: no project version in CMakeLists.txt" >&2; exit 1; }
# The sources are a git work tree of their own (not a copy inside another one's ignored folders).
in_git=0
[ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$(pwd -P)" ] || in_git=1
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=""
  [ "$in_git" -eq 0 ] || SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
  # A copy of the sources without git: the date of the changelog's last entry.
  [ -n "$SOURCE_DATE_EPOCH" ] || SOURCE_DATE_EPOCH="$(date -d "$(sed -n 's/^ -- .*>  //p;T;q' debian/changelog)" +%s)"
fi
export SOURCE_DATE_EPOCH TZ=UTC

usage() {
  echo "usage: scripts/package.sh deb|windows|web|all|sums ..." >&2
  exit 2
}

# The project's sources alone, copied into the empty folder $1: the files git tracks or would track (none
# of build/, dist-out/ or what else .gitignore names), or without git every file but those folders.
copy_sources() {
  mkdir -p "$1"
  if [ "$in_git" -eq 1 ]; then
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [ ! -e "$f" ] || printf '%s\0' "$f"; done |
      tar -c --null -T - -f - | tar -x -C "$1" -f -
  else
    tar -c --exclude=./build --exclude=./dist-out --exclude=./web-dist --exclude=node_modules -f - . |
      tar -x -C "$1" -f -
  fi
}

deb() {
  scripts/deps.sh build-essential debhelper dpkg-dev cmake pkgconf libsdl2-dev libstb-dev libx11-dev libxext-dev \
    libsqlite3-dev libpq-dev libcpp-httplib-dev nlohmann-json3-dev libcurl4-openssl-dev
  local build="$root/build/package-deb"
  local src="$build/vorlane-$version"
  rm -rf "$build"
  copy_sources "$src"
  # dpkg-buildpackage builds the source package from the clean copy, then the binary packages from it, with
  # no network where the machine can take it away (unshare, as root).
  local offline=()
  if unshare -n true 2>/dev/null; then offline=(unshare -n); fi
  (cd "$src" && "${offline[@]}" dpkg-buildpackage -us -uc -j"$jobs") >"$build/build.log" 2>&1 ||
    { tail -n 40 "$build/build.log" >&2; echo "package.sh: dpkg-buildpackage failed ($build/build.log)" >&2; exit 1; }
  mkdir -p "$out"
  rm -f "$out"/vorlane*_*.deb "$out"/vorlane_*.dsc "$out"/vorlane_*.tar.xz
  local f
  for f in "$build"/vorlane_"$version".dsc "$build"/vorlane_"$version".tar.xz "$build"/*_"$version"_*.deb; do
    case "$f" in *-dbgsym_*) continue ;; esac
    cp "$f" "$out/"
    echo "package.sh: $out/$(basename "$f")"
  done
}

windows() {
  scripts/deps.sh zip nsis
  scripts/build-windows.sh
  local game="$root/build/windows/game" name="vorlane-$version-windows-x64"
  local stage="$root/build/package-windows/$name"
  rm -rf "$root/build/package-windows"
  mkdir -p "$stage"
  cp "$game/vorlane.exe" "$game/SDL2.dll" "$stage/"
  x86_64-w64-mingw32-strip "$stage/vorlane.exe"
  cp README.md "$stage/README.md"
  cp COPYING "$stage/COPYING.txt"
  cp debian/copyright "$stage/COPYRIGHT.txt"
  cp "$root/build/windows/sdl2/share/licenses/SDL2/LICENSE.txt" "$stage/LICENSE-SDL2.txt"
  # The MinGW-w64 runtime (winpthreads and the C runtime's start-up code) and GCC's runtime libraries are
  # linked into vorlane.exe; their licences travel with it.
  cp /usr/share/doc/mingw-w64-common/copyright "$stage/LICENSE-mingw-w64-runtime.txt"
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/LICENSE-gcc-runtime.txt"
  # Text files with CR LF, as Notepad expects; every file with the commit's time.
  for f in "$stage"/*.txt "$stage"/*.md; do sed -i 's/\r*$/\r/' "$f"; done
  find "$stage" -exec touch -d "@$SOURCE_DATE_EPOCH" {} +
  mkdir -p "$out"
  rm -f "$out"/vorlane-*-windows-x64.zip "$out"/vorlane-*-windows-x64-setup.exe
  # The zip, for the portable mode: its entries in one order, without the owner's ids (-X).
  (cd "$stage/.." && find "$name" | LC_ALL=C sort | zip -qX -D "$out/$name.zip" -@)
  echo "package.sh: $out/$name.zip"

  # The installer holds the same files: files.nsh installs each, unfiles.nsh removes each again.
  local nsis="$root/build/package-windows"
  cp dist/windows/vorlane.ico "$nsis/"
  (cd "$stage" && find . -type f -printf '%P\n' | LC_ALL=C sort) >"$nsis/files.txt"
  sed 's|^|  File "'"$stage"'/|; s|$|"|' "$nsis/files.txt" >"$nsis/files.nsh"
  sed 's|^|  Delete "$INSTDIR\\|; s|$|"|' "$nsis/files.txt" >"$nsis/unfiles.nsh"
  makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out/$name-setup.exe" dist/windows/vorlane.nsi
  echo "package.sh: $out/$name-setup.exe"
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
  case "$what" in deb | windows | web | all | sums) ;; *) usage ;; esac
done
for what in "$@"; do
  case "$what" in
    deb) deb ;;
    windows) windows ;;
    web) web ;;
    sums) mkdir -p "$out" ;;
    all)
      deb
      windows
      web
      ;;
  esac
done

# The checksums of everything in dist-out/, and their signature.
rm -f "$out/SHA256SUMS.minisig"
(cd "$out" && find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name SHA256SUMS.minisig -printf '%P\n' |
  LC_ALL=C sort | xargs -r sha256sum >SHA256SUMS)
echo "package.sh: $out/SHA256SUMS"
if [ -z "${VORLANE_SIGNING_KEY:-}" ]; then
  echo "package.sh: SHA256SUMS is not signed: VORLANE_SIGNING_KEY names no minisign secret key"
  exit 0
fi
[ -f "$VORLANE_SIGNING_KEY" ] || { echo "package.sh: $VORLANE_SIGNING_KEY: no such key file" >&2; exit 1; }
command -v minisign >/dev/null 2>&1 || scripts/deps.sh minisign
password="${VORLANE_SIGNING_PASSWORD_FILE:-/dev/null}"
[ -r "$password" ] || { echo "package.sh: $password: cannot be read" >&2; exit 1; }
# The trusted comment names the release instead of the moment, so the same key signs the same sums alike.
minisign -S -s "$VORLANE_SIGNING_KEY" -m "$out/SHA256SUMS" -x "$out/SHA256SUMS.minisig" \
  -t "vorlane $version SHA256SUMS" <"$password" >/dev/null
# Checked at once with the key's public half, made again from the secret key.
pub="$(mktemp)"
trap 'rm -f "$pub"' EXIT
rm -f "$pub"
minisign -R -s "$VORLANE_SIGNING_KEY" -p "$pub" <"$password" >/dev/null
minisign -V -q -p "$pub" -m "$out/SHA256SUMS" -x "$out/SHA256SUMS.minisig"
echo "package.sh: $out/SHA256SUMS.minisig"
