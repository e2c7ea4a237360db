#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The packages' checks, run by CI after the tests: builds the Debian source and binary packages, the Windows
# zip and installer and the one-file page with scripts/package.sh, signs their sums with a throwaway key, then
#   - the desktop entry, the metainfo and the packages pass desktop-file-validate, both AppStream validators
#     and lintian --pedantic;
#   - the sums' signature verifies, and fails for a changed sum;
#   - the package installs with apt, its game plays every golden replay to its recorded state, and it is
#     removed again;
#   - the installer installs silently under Wine, the installed game plays a golden replay, and its
#     uninstaller leaves nothing behind;
#   - every artifact built again from a copy of the sources in another folder (beside the other checks) is
#     the same bytes;
#   - the Windows game, unpacked from the zip alone, plays every golden replay (and the screenshot replays)
#     under Wine with its state, screen, text and sound dumps byte for byte the native build's, and opens its
#     window once under Wine and Xvfb for a short replay.
# Each step prints how long it took. VORLANE_EXE names the native game to compare with (default build/dev).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
version="$(sed -n 's/^project(vorlane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
work="$root/build/ci-package"
rm -rf "$work"
mkdir -p "$work"
failures=0

step_start=0
step() {
  [ "$step_start" -eq 0 ] || echo "   ($(($(date +%s) - step_start)) s)"
  step_start=$(date +%s)
  [ $# -eq 0 ] || echo "== $*"
}
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

scripts/deps.sh lintian desktop-file-utils appstream appstream-util minisign wine wine64 xvfb xauth xdotool file unzip

# The sums of what is built are signed with a throwaway key, and checked with its public half.
keys="$work/keys"
mkdir -p "$keys"
minisign -G -W -p "$keys/ci.pub" -s "$keys/ci.key" >/dev/null
export VORLANE_SIGNING_KEY="$keys/ci.key"

# The native game the Windows one is compared with.
exe="${VORLANE_EXE:-$root/build/dev/vorlane}"
if [ ! -x "$exe" ]; then
  scripts/deps.sh build-essential cmake pkg-config libsqlite3-dev libpq-dev
  cmake -S . -B build/ci-native -DCMAKE_BUILD_TYPE=Release -DVORLANE_SDL=OFF -DVORLANE_TESTS=OFF \
    -DVORLANE_BENCH=OFF >/dev/null
  cmake --build build/ci-native --target vorlane -j "$(nproc)" >/dev/null
  exe="$root/build/ci-native/vorlane"
fi

# The replays played everywhere: the golden runs, and the screenshots' runs.
replays=(tests/cli/golden/*.replay dist/screenshots/*.replay)
replay_args() { sed -n '1s/^# args://p' "$root/$1"; }

step "Debian source package and binary packages"
scripts/package.sh deb >"$work/package-deb.log" 2>&1 || { cat "$work/package-deb.log"; exit 1; }
deb="dist-out/vorlane_${version}_amd64.deb"
[ -f "$deb" ] && [ -f "dist-out/vorlane_$version.dsc" ] || { cat "$work/package-deb.log"; exit 1; }

step "Windows zip and installer"
scripts/package.sh windows >"$work/package-windows.log" 2>&1 || { cat "$work/package-windows.log"; exit 1; }

step "the one-file page"
# On the browser step's build folders, which CI has built already.
scripts/package.sh web >"$work/package-web.log" 2>&1 || { cat "$work/package-web.log"; exit 1; }

# Every artifact built once more, from a copy of the sources in another folder, while the checks below run;
# compared at the end. SDL is built again there too, from the same source.
again="$work/again/elsewhere/vorlane"
mkdir -p "$again"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ ! -e "$f" ] || printf '%s\0' "$f"; done | tar -c --null -T - -f - |
  tar -x -C "$again" -f -
sdl_source="$(cut -d' ' -f1 build/windows/sdl2/.source)"
epoch="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
again_start=$(date +%s)
(cd "$again" && env -u VORLANE_SIGNING_KEY SOURCE_DATE_EPOCH="$epoch" VORLANE_SDL2_SOURCE="$sdl_source" \
  scripts/package.sh deb windows web >"$work/again.log" 2>&1; echo "$(($(date +%s) - again_start))" >"$work/again.time") &
again_pid=$!

step "desktop entry, metainfo and package checks"
mkdir -p "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
desktop-file-validate "$work/deb/usr/share/applications/org.vorlane.Vorlane.desktop" || fail "desktop entry"
metainfo="$work/deb/usr/share/metainfo/org.vorlane.Vorlane.metainfo.xml"
appstreamcli validate --strict --no-net "$metainfo" || fail "metainfo (appstreamcli)"
# appstream-util 0.8 knows no <supports> yet and in its strict mode wants translations: its ordinary mode.
appstream-util validate --nonet "$metainfo" || fail "metainfo (appstream-util)"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" || fail "the metainfo's licence"
grep -q "<release version=\"$version\"" "$work/deb/usr/share/metainfo/org.vorlane.Vorlane.metainfo.xml" ||
  fail "the metainfo's release is not $version"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
zcat "$work/deb/usr/share/doc/vorlane/changelog.gz" | head -1 | grep -q "^vorlane ($version)" ||
  fail "the changelog's last entry is not $version"
for size in 48 128 256; do
  file -b "$work/deb/usr/share/icons/hicolor/${size}x$size/apps/org.vorlane.Vorlane.png" |
    grep -q "^PNG image data, $size x $size," || fail "the ${size}px icon"
done
lintian --pedantic --fail-on error,warning,pedantic "dist-out/vorlane_$version.dsc" dist-out/*_"$version"_*.deb ||
  fail "lintian"

step "the package installed with apt plays the golden replays"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$root/$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install"; }
if [ -x /usr/games/vorlane ]; then
  [ "$(/usr/games/vorlane --version | head -n 1)" = "vorlane $version" ] || fail "the installed --version"
  for replay in tests/cli/golden/*.replay; do
    name="$(basename "$replay" .replay)"
    dir="$work/installed/$name"
    mkdir -p "$dir"
    read -ra args <<<"$(replay_args "$replay")"
    (cd "$dir" && /usr/games/vorlane --headless --replay "$root/$replay" "${args[@]}" \
      --dump-state state.json --dump-screen screen.pgm --dump-sound sound.txt >out.txt 2>&1) ||
      fail "installed game: $name exited with $?"
    for dump in state.json screen.pgm sound.txt; do
      golden="tests/cli/golden/$name.$dump"
      [ ! -f "$golden" ] || cmp -s "$dir/$dump" "$golden" || fail "installed game: $name's $dump"
    done
  done
fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq vorlane >>"$work/apt.log" 2>&1 || fail "apt-get remove"
[ ! -e /usr/games/vorlane ] || fail "the package did not go"

if grep -q "^Package: vorlane-board$" debian/control; then
  step "the board server's package installed with apt answers on loopback, and stops on SIGTERM"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$root/dist-out/vorlane-board_${version}_amd64.deb" \
    >>"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install vorlane-board"; }
  if [ -x /usr/bin/vorlane-board ]; then
    mkdir -p "$work/board"
    /usr/bin/vorlane-board --listen 127.0.0.1:0 --database "sqlite:$work/board/board.sqlite" --workers 1 \
      >"$work/board/out.txt" 2>"$work/board/log.txt" &
    board_pid=$!
    url=""
    for _ in $(seq 100); do
      url="$(sed -n 's|^listening on \(http://127.0.0.1:[0-9]*/\)$|\1|p' "$work/board/out.txt" "$work/board/log.txt")"
      [ -z "$url" ] || break
      sleep 0.1
    done
    if [ -z "$url" ]; then
      fail "the installed vorlane-board did not listen: $(cat "$work/board/out.txt" "$work/board/log.txt")"
    else
      python3 -c 'import sys, urllib.request; sys.exit(urllib.request.urlopen(sys.argv[1] + "api/health", timeout=10).status != 200)' \
        "$url" || fail "the installed vorlane-board's health"
    fi
    kill -TERM "$board_pid"
    wait "$board_pid" || fail "the installed vorlane-board exited with $? on SIGTERM"
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq vorlane-board >>"$work/apt.log" 2>&1 ||
    fail "apt-get remove vorlane-board"
  [ ! -e /usr/bin/vorlane-board ] || fail "the board's package did not go"
fi

step "Windows zip"
zip="$(ls dist-out/vorlane-"$version"-windows-x64.zip)"
# Only what is in the zip: no MinGW or SDL beside it.
(cd "$work" && unzip -q "$root/$zip")
win="$(ls -d "$work"/vorlane-"$version"-windows-x64)"
for f in vorlane.exe SDL2.dll README.md COPYING.txt COPYRIGHT.txt LICENSE-SDL2.txt; do
  [ -f "$win/$f" ] || fail "the zip has no $f"
done
# Its screenshots are PNG files as on Linux: the cross build found the PNG writer (a PNG's header chunk).
grep -aq IHDR "$win/vorlane.exe" || fail "the Windows game has no PNG writer: its screenshots would be BMP files"

step "signed sums"
(cd dist-out && sha256sum --quiet -c SHA256SUMS) || fail "the sums do not match the files"
for f in "dist-out/vorlane_$version.dsc" "$deb" "$zip" "dist-out/vorlane-$version-windows-x64-setup.exe"; do
  grep -qF "  $(basename "$f")" dist-out/SHA256SUMS || fail "SHA256SUMS does not name $(basename "$f")"
done
minisign -V -q -p "$keys/ci.pub" -m dist-out/SHA256SUMS || fail "the sums' signature does not verify"
# A changed sum, or another key, fails.
awk 'NR == 1 { $0 = (substr($0, 1, 1) == "0" ? "1" : "0") substr($0, 2) } 1' dist-out/SHA256SUMS >"$keys/SHA256SUMS"
! minisign -V -q -p "$keys/ci.pub" -m "$keys/SHA256SUMS" -x dist-out/SHA256SUMS.minisig 2>/dev/null ||
  fail "a changed sum still verifies"
minisign -G -W -p "$keys/other.pub" -s "$keys/other.key" >/dev/null
! minisign -V -q -p "$keys/other.pub" -m dist-out/SHA256SUMS 2>/dev/null || fail "another key verifies the sums"
# A key kept under a password, read from the file VORLANE_SIGNING_PASSWORD_FILE names; without any key, unsigned.
printf 'throwaway password\nthrowaway password\n' | minisign -G -p "$keys/pw.pub" -s "$keys/pw.key" >/dev/null 2>&1
printf 'throwaway password\n' >"$keys/password"
VORLANE_SIGNING_KEY="$keys/pw.key" VORLANE_SIGNING_PASSWORD_FILE="$keys/password" scripts/package.sh sums \
  >"$work/sums.log" 2>&1 || { cat "$work/sums.log"; fail "signing with a password"; }
minisign -V -q -p "$keys/pw.pub" -m dist-out/SHA256SUMS || fail "the password key's signature does not verify"
VORLANE_SIGNING_KEY="" scripts/package.sh sums >"$work/sums.log" 2>&1 || fail "the sums without a key"
grep -q "not signed" "$work/sums.log" && [ ! -e dist-out/SHA256SUMS.minisig ] || fail "unsigned sums said nothing"
scripts/package.sh sums >"$work/sums.log" 2>&1 || fail "the sums signed again"

step "Windows game under Wine: every replay, its dumps the native build's"
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" SDL_AUDIODRIVER=dummy
wine_run() { # DIR ARGS...: the Windows game in DIR, its output in DIR/out.txt; Wine's server keeps pipes open
  local dir="$1"
  shift
  (cd "$dir" && wine "$win/vorlane.exe" "$@" >out.txt 2>&1)
}
wine_run "$work" --version || true
wineserver -w
tr -d '\r' <"$work/out.txt" | grep -qx "vorlane $version" || fail "vorlane.exe --version: $(cat "$work/out.txt")"
for replay in "${replays[@]}"; do
  name="$(basename "$replay" .replay)"
  for side in native windows; do mkdir -p "$work/$side/$name"; done
  dumps=(--dump-state state.json --dump-screen screen.pgm --dump-text text.txt --dump-sound sound.txt)
  read -ra args <<<"$(replay_args "$replay")"
  (cd "$work/native/$name" && "$exe" --headless --replay "$root/$replay" "${args[@]}" "${dumps[@]}" \
    >out.txt 2>&1) || fail "native: $name exited with $?"
  wine_run "$work/windows/$name" --headless --replay "$root/$replay" "${args[@]}" "${dumps[@]}" ||
    fail "Windows: $name exited with $?"
done
wineserver -w
for replay in "${replays[@]}"; do
  name="$(basename "$replay" .replay)"
  for dump in state.json screen.pgm text.txt sound.txt; do
    cmp "$work/native/$name/$dump" "$work/windows/$name/$dump" || fail "Windows: $name's $dump differs"
  done
  for dump in state.json screen.pgm sound.txt; do
    golden="tests/cli/golden/$name.$dump"
    [ ! -f "$golden" ] || cmp -s "$work/windows/$name/$dump" "$golden" || fail "Windows: $name's $dump"
  done
done

step "Windows game under Wine: a new high score saved over the table, twice"
# A table any score beats; nobody moves, the man dies three times and the name entry takes ACE. The second
# run replaces the table the first one wrote.
for side in native windows; do
  mkdir -p "$work/$side/scores"
  for i in 0 1 2 3 4; do printf 'old%d\r\n-%d \r\n' "$i" "$((i + 1))"; done >"$work/$side/scores/HS"
done
printf '100 key Enter\n300 key p\n400 key 1\n400000 key A\n400000 key C\n400000 key E\n400000 key Enter\n' \
  >"$work/scores.replay"
for run in 1 2; do
  (cd "$work/native/scores" && "$exe" --headless --replay "$work/scores.replay" --dump-state "state$run.json" \
    >out.txt 2>&1) || fail "native: the high-score run exited with $?"
  wine_run "$work/windows/scores" --headless --replay "$work/scores.replay" --dump-state "state$run.json" ||
    fail "Windows: the high-score run exited with $?"
  wineserver -w
  cmp "$work/native/scores/HS" "$work/windows/scores/HS" || fail "Windows: the saved table differs (run $run)"
  cmp "$work/native/scores/state$run.json" "$work/windows/scores/state$run.json" ||
    fail "Windows: the high-score run's state differs (run $run)"
done
head -c 5 "$work/windows/scores/HS" | grep -q "ACE" || fail "Windows: no ACE in the saved table"

step "Windows game under Wine: file names in any letters"
mkdir -p "$work/windows/names"
cp tests/cli/golden/special_room.replay "$work/windows/names/Räumé 走る.replay"
read -ra args <<<"$(replay_args tests/cli/golden/special_room.replay)"
wine_run "$work/windows/names" --headless --replay "Räumé 走る.replay" "${args[@]}" --dump-state "état ☃.json" || fail "non-ASCII names"
wineserver -w
cmp -s "$work/windows/names/état ☃.json" tests/cli/golden/special_room.state.json || fail "non-ASCII names' state"

step "Windows game under Wine and Xvfb: a window for a short replay"
# A window run with a replay ends at its stop option; the timeout keeps a broken one from holding CI (the
# prefix is this check's own, so wineserver -k ends only its programs).
(cd "$work/windows" && env -u SDL_VIDEODRIVER timeout 180 xvfb-run -a -s "-screen 0 1024x768x24" \
  sh -c "wine '$win/vorlane.exe' --mute --scale 2 --replay '$root/dist/screenshots/room1.replay' \
    $(replay_args dist/screenshots/room1.replay) --dump-state window.json >window.txt 2>&1; wineserver -w") ||
  { wineserver -k || true; fail "the window under Wine: $(cat "$work/windows/window.txt")"; }
cmp -s "$work/windows/window.json" "$work/windows/room1/state.json" ||
  fail "the window under Wine did not reach the headless state"
# A replayed run plays on a copy of the table, but the window makes the player's folder for it.
compgen -G "$WINEPREFIX/drive_c/users/*/AppData/Roaming/vorlane" >/dev/null ||
  fail "the window made no folder %APPDATA%\\vorlane"

step "Windows game under Wine and Xvfb: the settings screen, and --help naming the Windows paths"
wine_run "$work" --help || true
wineserver -w
tr -d '\r' <"$work/out.txt" | grep -qF '%APPDATA%\vorlane\vorlane.ini' || fail "--help names no Windows path"
# F1 opens the screen over the game; Down goes to captions (the screen lists the settings in the order
# --print-config does) and Right switches it on, which the settings file's own line then says. The run is
# ended by its process id, then its prefix's server (the prefix is this check's own).
line=$("$exe" --config /dev/null --print-config 2>/dev/null | grep -E '^[a-z-]+ =' | grep -n '^captions =' |
  cut -d: -f1 || true)
downs=$((${line:-1} - 1))
(cd "$work/windows" && env -u SDL_VIDEODRIVER timeout 150 xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
  wine "$0" --mute --scale 2 >screen.txt 2>&1 &
  game=$!
  w=""
  for i in $(seq 90); do
    w=$(xdotool search --name "^vorlane\$" 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 1
  done
  if [ -n "$w" ]; then
    sleep 2
    xdotool windowfocus "$w" key F1 && sleep 1
    for i in $(seq "$1"); do xdotool key Down; done
    xdotool key Right && sleep 2
  fi
  kill "$game" 2>/dev/null
  wineserver -k 2>/dev/null
  true' "$win/vorlane.exe" "$downs") || true
grep -qx "captions = on" "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/vorlane/vorlane.ini ||
  fail "the settings screen under Wine kept nothing: $(tr -d '\r' <"$work/windows/screen.txt" | head -5)"

step "Windows installer under Wine: installed silently, a golden replay played, uninstalled"
# Wine runs as an administrator: the installation is for every user, in Program Files, then again in a folder
# that /D= names. After the uninstaller and a restart of the Windows side (which removes the uninstaller's copy
# of itself in %TEMP%), drive C: and the registry's uninstall entries are as before.
setup="$root/dist-out/vorlane-$version-windows-x64-setup.exe"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\org.vorlane.Vorlane'
drive_c() { (cd "$WINEPREFIX/drive_c" && find . | LC_ALL=C sort); }
drive_c >"$work/drive_c.before"
replay=tests/cli/golden/special_room.replay
read -ra args <<<"$(replay_args "$replay")"
for target in "Program Files/Vorlane" VorlaneTest; do
  opts=(/S)
  [ "$target" = "Program Files/Vorlane" ] || opts+=("/D=C:\\$target")
  wine "$setup" "${opts[@]}" >"$work/setup.txt" 2>&1 || fail "the installer ${opts[*]} exited with $?"
  wineserver -w
  dir="$WINEPREFIX/drive_c/$target"
  for f in vorlane.exe SDL2.dll COPYING.txt COPYRIGHT.txt uninstall.exe; do
    [ -f "$dir/$f" ] || fail "the installer ${opts[*]} put no $f in C:\\$target"
  done
  [ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vorlane.lnk" ] ||
    fail "the installer made no Start-menu entry"
  wine reg query "$uninstall_key" /v InstallLocation 2>/dev/null | tr -d '\r' | grep -qF "C:\\${target//\//\\}" ||
    fail "the installer registered no uninstaller for C:\\$target"
  mkdir -p "$work/setup/$target"
  (cd "$work/setup/$target" && wine "$dir/vorlane.exe" --headless --replay "$root/$replay" "${args[@]}" \
    --dump-state state.json >out.txt 2>&1) || fail "the installed game exited with $?"
  wineserver -w
  cmp -s "$work/setup/$target/state.json" tests/cli/golden/special_room.state.json ||
    fail "the installed game's state"
  wine "$dir/uninstall.exe" /S >>"$work/setup.txt" 2>&1 || fail "the uninstaller exited with $?"
  wineserver -w
  wine wineboot -r >/dev/null 2>&1 || true
  wineserver -w
  drive_c | diff "$work/drive_c.before" - || fail "the uninstaller left files behind (C:\\$target)"
  ! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstaller left its registry entry"
done

step "the second build, in another folder: the same bytes"
wait "$again_pid" || true
if [ ! -f "$again/dist-out/SHA256SUMS" ]; then
  tail -n 30 "$work/again.log"
  fail "the second build made nothing"
else
  echo "   (the second build took $(cat "$work/again.time") s beside the checks)"
  # The source package, each binary package debian/control names, the zip and the installer.
  expected="$( (printf 'vorlane_%s.dsc\nvorlane_%s.tar.xz\n' "$version" "$version"
    sed -n "s/^Package: \(.*\)/\1_${version}_amd64.deb/p" debian/control
    printf 'vorlane-%s-windows-x64.zip\nvorlane-%s-windows-x64-setup.exe\nvorlane.html\n' "$version" "$version") |
    LC_ALL=C sort)"
  [ "$(cut -c67- "$again/dist-out/SHA256SUMS")" = "$expected" ] ||
    fail "the second build made other artifacts: $(cut -c67- "$again/dist-out/SHA256SUMS" | tr '\n' ' ')"
  while read -r sum file; do
    [ "$(sha256sum <"dist-out/$file" | cut -d' ' -f1)" = "$sum" ] || fail "$file differs when built in another folder"
  done <"$again/dist-out/SHA256SUMS"
fi
step

if [ "$failures" -gt 0 ]; then
  echo "package checks: $failures failed" >&2
  exit 1
fi
echo "package checks passed"
