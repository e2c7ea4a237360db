#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures what the windowed game costs the machine in play: the game is started in a window on a private Xvfb
# display at the default size and pace, and a player's keys are typed into it with xdotool (past the story
# screen, keyboard control, level 1, then walking both ways, jumps, steps and climbs, a key a second). After a
# few seconds of start-up it reports, over SECONDS of play, the share of one core each of its threads used and
# how often each was woken (from /proc/PID/task/*/schedstat and status: nanoseconds, not clock ticks), and its
# peak resident memory.
#
#   bench/cpu_usage.sh [PATH-TO-VORLANE] [SECONDS]
#
#   WATCH=1            watch a recording in the window instead (the same keys as a replay; the strip shows)
#   VORLANE_ARGS="..." extra options for the game (for example "--scale 4")
#   REFERENCE="CMD"    runs another SDL2 program side by side on a display of its own, measured the same way
#                      over the same seconds (for example REFERENCE="/usr/games/chocolate-doom -iwad
#                      /usr/share/games/doom/freedoom1.wad", whose demo loop plays on its own)
#   FLOOR=1            runs vorlane_window_floor (bench/window_floor/; found beside the game or in build/)
#                      side by side: a bare SDL window of the same size that every 30 ms sends four small
#                      changed rectangles and takes its events, with no game and no sound: what a window at
#                      the game's pace costs on this machine before the game does anything
#   SHOT=FILE.png      a screenshot of the game's display half way through (ImageMagick's import)
#   SDL_FRAMEBUFFER_ACCELERATION=opengl sends the picture through GL instead of straight to the X server.
# Installs Xvfb and xdotool when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

exe=${1:-}
if [ -z "$exe" ]; then
  for candidate in build/release/vorlane build/dev/vorlane build/vorlane; do
    if [ -x "$candidate" ]; then exe=$candidate; break; fi
  done
fi
seconds=${2:-20}
if [ -z "$exe" ] || [ ! -x "$exe" ]; then
  echo "cpu_usage.sh: no vorlane executable found; build it first or name it" >&2
  exit 2
fi
exe=$(realpath "$exe")
floor_exe=""
if [ -n "${FLOOR:-}" ]; then
  for candidate in "$(dirname "$exe")" build/release build/dev; do
    if [ -x "$candidate/vorlane_window_floor" ]; then floor_exe=$(realpath "$candidate/vorlane_window_floor"); break; fi
  done
  [ -n "$floor_exe" ] || { echo "cpu_usage.sh: vorlane_window_floor is missing; build it" >&2; exit 2; }
fi
command -v Xvfb >/dev/null || scripts/deps.sh xvfb
command -v xdotool >/dev/null || scripts/deps.sh xdotool

work=$(mktemp -d)
pids=()  # every process this script started, ended by the cleanup
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own for each program measured: Xvfb picks a free number and writes it to the pipe.
new_display() {
  local log=$1 fd
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp >"$log" 2>&1 &
  pids+=($!)
  read -r -t 10 shown_display <&"$fd" || { echo "cpu_usage.sh: Xvfb did not start" >&2; cat "$log" >&2; exit 1; }
  exec {fd}<&-
}

# Nanoseconds on a core and wake-ups so far, thread by thread: "TID NAME NS WAKEUPS".
threads() {
  local t
  for t in /proc/"$1"/task/*; do
    [ -r "$t/schedstat" ] || continue
    printf '%s %s %s %s\n' "${t##*/}" "$(tr ' ' '_' <"$t/comm")" "$(cut -d' ' -f1 "$t/schedstat")" \
      "$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status")"
  done | sort
}

new_display "$work/xvfb.log"
display=$shown_display
data="$work/data"
mkdir -p "$data"
# The disk driver into /dev/null runs the sound stream at the pace of a real device.
game_env=(env DISPLAY=":$display" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null XDG_CONFIG_HOME="$data"
  XDG_DATA_HOME="$data")
if [ -n "${WATCH:-}" ]; then
  {
    echo "100 key Enter"
    echo "2000 key c"
    echo "2200 key p"
    echo "2400 key 1"
    pass=10
    while [ $pass -lt 2000 ]; do
      echo "p$pass key Right"
      echo "p$((pass + 40)) key Space"
      echo "p$((pass + 80)) key Up"
      echo "p$((pass + 120)) key Left"
      echo "p$((pass + 160)) key End"
      echo "p$((pass + 170)) key Down"
      pass=$((pass + 200))
    done
  } >"$work/walk.replay"
  # shellcheck disable=SC2086
  (cd "$work" && exec "${game_env[@]}" "$exe" --replay walk.replay --no-focus-pause \
    --stop-at-ms $(((seconds + 8) * 1000)) ${VORLANE_ARGS:-} >"$work/game.log" 2>&1) &
  game_pid=$!
  pids+=("$game_pid")
  mode="watching a recording"
else
  # shellcheck disable=SC2086
  (cd "$work" && exec "${game_env[@]}" "$exe" --no-focus-pause ${VORLANE_ARGS:-} >"$work/game.log" 2>&1) &
  game_pid=$!
  pids+=("$game_pid")
  window=""
  for _ in $(seq 50); do
    window=$(DISPLAY=":$display" xdotool search --pid "$game_pid" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "cpu_usage.sh: the game's window did not appear" >&2; cat "$work/game.log" >&2; exit 1; }
  key() { DISPLAY=":$display" xdotool key --window "$window" "$1" 2>/dev/null || true; }
  sleep 1
  key Return; sleep 0.3; key c; sleep 0.2; key p; sleep 0.3; key 1; sleep 0.5
  (
    while kill -0 "$game_pid" 2>/dev/null; do
      for k in Right space Up Left End Down; do key "$k"; sleep 1; done
    done
  ) &
  pids+=($!)
  mode="in play"
fi

ref_pid=""
if [ -n "${REFERENCE:-}" ]; then
  new_display "$work/ref-xvfb.log"
  mkdir -p "$work/ref-home"
  # shellcheck disable=SC2086
  env HOME="$work/ref-home" DISPLAY=":$shown_display" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    $REFERENCE >"$work/ref.log" 2>&1 &
  ref_pid=$!
  pids+=("$ref_pid")
fi
floor_pid=""
if [ -n "$floor_exe" ]; then
  new_display "$work/floor-xvfb.log"
  DISPLAY=":$shown_display" "$floor_exe" >"$work/floor.log" 2>&1 &
  floor_pid=$!
  pids+=("$floor_pid")
fi

sleep 2 # start-up (window, sprites, the first keys) is not what we measure
threads "$game_pid" >"$work/game.0"
[ -n "$ref_pid" ] && threads "$ref_pid" >"$work/ref.0"
[ -n "$floor_pid" ] && threads "$floor_pid" >"$work/floor.0"
t0=$(date +%s.%N)
if [ -n "${SHOT:-}" ]; then
  sleep "$((seconds / 2))"
  DISPLAY=":$display" import -window root "$SHOT" || true
  sleep "$((seconds - seconds / 2))"
else
  sleep "$seconds"
fi
threads "$game_pid" >"$work/game.1"
[ -n "$ref_pid" ] && threads "$ref_pid" >"$work/ref.1"
[ -n "$floor_pid" ] && threads "$floor_pid" >"$work/floor.1"
t1=$(date +%s.%N)

# Each thread's share of a core and its wake-ups a second over the measured time, then the whole process.
report() {
  local title=$1 before=$2 after=$3 pid=$4
  echo "$title"
  join "$before" "$after" | awk -v wall="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" '{
    name = $2; if (!(name in cpu)) order[++names] = name
    cpu[name] += ($6 - $3) / 1e9; wakes[name] += ($7 - $4) / wall; count[name]++
  } END {
    for (i = 1; i <= names; ++i) {
      n = order[i]; total += cpu[n]; all += wakes[n]
      label = count[n] > 1 ? n " (" count[n] ")" : n
      printf "  %-20s %6.3f%% of one core, %4.0f wake-ups a second\n", label, 100 * cpu[n] / wall, wakes[n]
    }
    printf "  %-20s %6.3f%% of one core, %4.0f wake-ups a second\n", "all threads", 100 * total / wall, all
  }'
  echo "  resident memory: $(awk '/^VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status") MiB at most"
}
report "vorlane $mode in a window (picture sent ${SDL_FRAMEBUFFER_ACCELERATION:-straight to the window}${VORLANE_ARGS:+, $VORLANE_ARGS}), $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }') s:" \
  "$work/game.0" "$work/game.1" "$game_pid"
if [ -s "$work/game.log" ]; then
  echo "  the game said:"
  sed 's/^/    /' "$work/game.log"
fi
[ -n "$floor_pid" ] && report "side by side, the bare window (vorlane_window_floor):" "$work/floor.0" "$work/floor.1" "$floor_pid"
[ -n "$ref_pid" ] && report "side by side, $REFERENCE:" "$work/ref.0" "$work/ref.1" "$ref_pid"
exit 0
