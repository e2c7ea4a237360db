#!/usr/bin/env bash
# The packages' checks, run by CI after the tests: builds the Debian package and the Windows zip with
# scripts/package.sh, then
#   - the desktop entry, the metainfo and the package pass desktop-file-validate, appstreamcli and lintian;
#   - the package installs with apt, its game plays every golden replay to its recorded state, and it is
#     removed again;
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

scripts/deps.sh lintian desktop-file-utils appstream wine wine64 xvfb xauth xdotool file unzip

# The native game the Windows one is compared with.
exe="${VORLANE_EXE:-$root/build/dev/vorlane}"
if [ ! -x "$exe" ]; then
  scripts/deps.sh build-essential cmake
  cmake -S . -B build/ci-native -DCMAKE_BUILD_TYPE=Release -DVORLANE_SDL=OFF -DVORLANE_TESTS=OFF \
    -DVORLANE_BENCH=OFF >/dev/null
  cmake --build build/ci-native --target vorlane -j "$(nproc)" >/dev/null
  exe="$root/build/ci-native/vorlane"
fi

# The replays played everywhere: the golden runs, and the screenshots' runs.
replays=(tests/cli/golden/*.replay dist/screenshots/*.replay)
replay_args() { sed -n '1s/^# args://p' "$root/$1"; }

step "Debian package"
scripts/package.sh deb >"$work/package-deb.log" 2>&1 || { cat "$work/package-deb.log"; exit 1; }
deb="$(ls dist-out/vorlane_"$version"_*.deb)"

step "desktop entry, metainfo and package checks"
mkdir -p "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
desktop-file-validate "$work/deb/usr/share/applications/org.vorlane.Vorlane.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$work/deb/usr/share/metainfo/org.vorlane.Vorlane.metainfo.xml" ||
  fail "metainfo"
grep -q "<release version=\"$version\"" "$work/deb/usr/share/metainfo/org.vorlane.Vorlane.metainfo.xml" ||
  fail "the metainfo's release is not $version"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
zcat "$work/deb/usr/share/doc/vorlane/changelog.gz" | head -1 | grep -q "^vorlane ($version)" ||
  fail "the changelog's last entry is not $version"
for size in 48 128 256; do
  file -b "$work/deb/usr/share/icons/hicolor/${size}x$size/apps/org.vorlane.Vorlane.png" |
    grep -q "^PNG image data, $size x $size," || fail "the ${size}px icon"
done
lintian --fail-on error "$deb" || fail "lintian"

step "the package installed with apt plays the golden replays"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$root/$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install"; }
if [ -x /usr/games/vorlane ]; then
  [ "$(/usr/games/vorlane --version)" = "vorlane $version" ] || fail "the installed --version"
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

step "Windows zip"
scripts/package.sh windows >"$work/package-windows.log" 2>&1 || { cat "$work/package-windows.log"; exit 1; }
zip="$(ls dist-out/vorlane-"$version"-windows-x64.zip)"
# Only what is in the zip: no MinGW or SDL beside it.
(cd "$work" && unzip -q "$root/$zip")
win="$(ls -d "$work"/vorlane-"$version"-windows-x64)"
for f in vorlane.exe SDL2.dll README.md LICENSE-SDL2.txt COPYRIGHT.txt; do
  [ -f "$win/$f" ] || fail "the zip has no $f"
done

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
# F1 opens the screen over the game; captions is the eighth setting, seven lines down, and Right switches it
# on, which the settings file's own line then says. The run is ended by its process id, then its prefix's
# server (the prefix is this check's own).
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
    for i in 1 2 3 4 5 6 7; do xdotool key Down; done
    xdotool key Right && sleep 2
  fi
  kill "$game" 2>/dev/null
  wineserver -k 2>/dev/null
  true' "$win/vorlane.exe") || true
grep -qx "captions = on" "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/vorlane/vorlane.ini ||
  fail "the settings screen under Wine kept nothing: $(tr -d '\r' <"$work/windows/screen.txt" | head -5)"
step

if [ "$failures" -gt 0 ]; then
  echo "package checks: $failures failed" >&2
  exit 1
fi
echo "package checks passed"
