#!/usr/bin/env bash
# Measures what the windowed game costs the machine: it plays a short game (past the story screen, level 1,
# walking, jumping and climbing) at the default pace in a window on a private Xvfb display for about 20 seconds
# and reports the share of one core it used (from /proc/PID/stat) and its peak resident memory (VmHWM).
#
#   bench/cpu_usage.sh [PATH-TO-VORLANE] [SECONDS]
#
# Extra options for the game can be passed in VORLANE_ARGS (for example "--scale 4");
# REFERENCE="COMMAND ..." runs another SDL2 program side by side on a display of its own, measured the same way
# over the same seconds (for example REFERENCE="/usr/games/chocolate-doom -iwad
# /usr/share/games/doom/freedoom1.wad", whose demo loop plays on its own);
# SDL_FRAMEBUFFER_ACCELERATION=opengl measures the window's picture sent through GL instead of straight to the
# X server. Installs Xvfb when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

exe=${1:-}
if [ -z "$exe" ]; then
  for candidate in build/dev/vorlane build/release/vorlane build/vorlane; do
    if [ -x "$candidate" ]; then exe=$candidate; break; fi
  done
fi
seconds=${2:-20}
if [ -z "$exe" ] || [ ! -x "$exe" ]; then
  echo "cpu_usage.sh: no vorlane executable found; build it first or name it" >&2
  exit 2
fi
command -v Xvfb >/dev/null || scripts/deps.sh xvfb

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
ref_xvfb_pid=""
ref_pid=""
cleanup() {
  if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; fi
  if [ -n "$ref_pid" ]; then kill "$ref_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$ref_xvfb_pid" ]; then kill "$ref_xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to the pipe.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 10 display <&3 || { echo "cpu_usage.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
exec 3<&-

# Past the story screen, keyboard control, level 1; then walking both ways, jumps, steps and climbs.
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

start_ms=$(( (seconds + 4) * 1000 ))
(
  cd "$work"
  # The disk driver into /dev/null runs the sound stream at the pace of a real device.
  exec env DISPLAY=":$display" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null XDG_CONFIG_HOME="$work" \
    XDG_DATA_HOME="$work" \
    "$OLDPWD/$exe" --replay walk.replay --no-focus-pause --stop-at-ms "$start_ms" ${VORLANE_ARGS:-} \
    >"$work/game.log" 2>&1
) &
game_pid=$!

if [ -n "${REFERENCE:-}" ]; then
  exec 4<> <(:)
  Xvfb -displayfd 4 -screen 0 1920x1080x24 -nolisten tcp >"$work/ref-xvfb.log" 2>&1 &
  ref_xvfb_pid=$!
  read -r -t 10 ref_display <&4 || { echo "cpu_usage.sh: the second Xvfb did not start" >&2; exit 1; }
  exec 4<&-
  mkdir -p "$work/ref-home"
  # shellcheck disable=SC2086
  env HOME="$work/ref-home" DISPLAY=":$ref_display" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null     $REFERENCE >"$work/ref.log" 2>&1 &
  ref_pid=$!
fi

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Every time one of the process's threads was put to sleep and woken again (all threads together).
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'; }
hz=$(getconf CLK_TCK)

sleep 2 # start-up (window, sprites) is not what we measure
t0=$(date +%s.%N)
c0=$(ticks "$game_pid")
w0=$(wakeups "$game_pid")
[ -n "$ref_pid" ] && r0=$(ticks "$ref_pid")
sleep "$seconds"
c1=$(ticks "$game_pid")
w1=$(wakeups "$game_pid")
[ -n "$ref_pid" ] && r1=$(ticks "$ref_pid")
t1=$(date +%s.%N)
hwm_kb=$(awk '/^VmHWM/ { print $2 }' "/proc/$game_pid/status")
rss_kb=$(awk '/^VmRSS/ { print $2 }' "/proc/$game_pid/status")
if [ -n "$ref_pid" ]; then
  ref_hwm_kb=$(awk '/^VmHWM/ { print $2 }' "/proc/$ref_pid/status")
  kill "$ref_pid" 2>/dev/null || true
  wait "$ref_pid" 2>/dev/null || true
  ref_pid=""
  awk -v c0="$r0" -v c1="$r1" -v t0="$t0" -v t1="$t1" -v hz="$hz" -v hwm="$ref_hwm_kb" -v cmd="$REFERENCE" 'BEGIN {
    wall = t1 - t0; cpu = (c1 - c0) / hz
    printf "side by side, %s:\n  CPU: %.2f s, %.1f%% of one core\n  resident memory: %.1f MiB at most\n", cmd, cpu, 100 * cpu / wall, hwm / 1024
  }' >"$work/ref-result.txt"
fi
wait "$game_pid" || true
game_pid=""

awk -v c0="$c0" -v c1="$c1" -v w0="$w0" -v w1="$w1" -v t0="$t0" -v t1="$t1" -v hz="$hz" -v hwm="$hwm_kb" -v rss="$rss_kb" \
    -v renderer="${SDL_FRAMEBUFFER_ACCELERATION:-straight to the window}" -v args="${VORLANE_ARGS:-}" 'BEGIN {
  wall = t1 - t0
  cpu = (c1 - c0) / hz
  printf "vorlane in a window (picture sent %s%s), %.1f s of play\n", renderer, (args == "" ? "" : ", " args), wall
  printf "  CPU: %.2f s, %.2f%% of one core\n", cpu, 100 * cpu / wall
  printf "  wake-ups: %.0f a second (every thread; the audio device'"'"'s included)\n", (w1 - w0) / wall
  printf "  resident memory: %.1f MiB at the end, %.1f MiB at most\n", rss / 1024, hwm / 1024
}'
if [ -s "$work/game.log" ]; then
  echo "  the game said:"
  sed 's/^/    /' "$work/game.log"
fi
[ -f "$work/ref-result.txt" ] && cat "$work/ref-result.txt"
exit 0
