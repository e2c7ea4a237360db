#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays replays in the window with its sound going to SDL's disk driver, once for each speaker model, and holds
# each stream against the game's own sound dump of the same run (vorlane_sound_bench): pitch, onset and length
# errors, the energy off each note's harmonics, the response at 40 Hz, 80 Hz, 10 kHz and 20 kHz where the
# notes' harmonics reach, DC and gaps. Then the response once more from tones at those four frequencies played
# straight through the speaker device on the same driver.
#
#   bench/sound/sound.sh [PATH-TO-VORLANE]
#
#   MODELS="small raw"   the speaker models to play (--speaker words)
#   REPLAYS="..."        the replays (default: two of tests/cli/golden/, a tune and play with footsteps)
#   STOP_MS=12000        how much game time of each replay is played, at the normal pace
#   PROBE=0              leaves out the tones played straight through the device
# The window runs on SDL's dummy video driver: no display is needed, and nothing of the player's is touched.
set -euo pipefail
cd "$(dirname "$0")/../.."

exe=${1:-}
if [ -z "$exe" ]; then
  for candidate in build/release/vorlane build/dev/vorlane build/vorlane; do
    if [ -x "$candidate" ]; then exe=$candidate; break; fi
  done
fi
if [ -z "$exe" ] || [ ! -x "$exe" ]; then
  echo "sound.sh: no vorlane executable found; build it first or name it" >&2
  exit 2
fi
exe=$(realpath "$exe")
bench=""
for candidate in "$(dirname "$exe")" build/release build/dev; do
  if [ -x "$candidate/vorlane_sound_bench" ]; then bench=$(realpath "$candidate/vorlane_sound_bench"); break; fi
done
[ -n "$bench" ] || { echo "sound.sh: vorlane_sound_bench is missing; build it" >&2; exit 2; }

models=${MODELS:-small raw}
replays=${REPLAYS:-tests/cli/golden/halftime_level3.replay tests/cli/golden/shooting_robots_room2.replay}
stop_ms=${STOP_MS:-12000}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/settings.ini"

for model in $models; do
  for replay in $replays; do
    name=$(basename "$replay" .replay)
    echo "== $model: $name, $stop_ms ms"
    env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk \
      SDL_DISKAUDIOFILE="$work/$model-$name.raw" \
      HOME="$work" XDG_CONFIG_HOME="$work" XDG_DATA_HOME="$work" XDG_STATE_HOME="$work" \
      "$exe" --replay "$replay" --stop-at-ms "$stop_ms" --speaker "$model" --config "$work/settings.ini" \
      --record "$work/run.replay" --scores "$work/HS" --dump-sound "$work/$model-$name.sound.txt"
    "$bench" stream "$work/$model-$name.raw" "$work/$model-$name.sound.txt"
  done
  if [ "${PROBE:-1}" != 0 ]; then
    echo "== $model: tones straight through the device"
    "$bench" probe "$model"
  fi
done
