#!/usr/bin/env bash
# CPU of the visualiser while paused, against playing, as % of one core, for the program and for
# the X server that shows it:
#   bench/paused/run.sh BUILD_DIR
# A one-minute tone plays on the null output on a private Xvfb; Space pauses it, and after 3 s to
# settle the CPU time of both processes is read from /proc over BENCH_SECONDS (default 10).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
seconds=${BENCH_SECONDS:-10}
work=$(mktemp -d)
source "$root/scripts/services.sh"
LUMETRA_SERVICE_DIRS+=("$work")
start_xvfb 1000x1000
xvfb=${LUMETRA_SERVICE_PIDS[-1]}
sox -n -r 48000 -c 2 "$work/tone.wav" synth 60 sine 440 vol 0.5
(cd "$work" && LUMETRA_AUDIO_OUTPUT=null exec "$build/sketch/lumetra" tone.wav >/dev/null 2>&1) &
program=$!
LUMETRA_SERVICE_PIDS+=("$program")
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
measure() {
  local p0 x0 p1 x1 hz
  hz=$(getconf CLK_TCK)
  p0=$(ticks "$program"); x0=$(ticks "$xvfb")
  sleep "$seconds"
  p1=$(ticks "$program"); x1=$(ticks "$xvfb")
  awk -v what="$1" -v p="$((p1 - p0))" -v x="$((x1 - x0))" -v t="$((seconds * hz))" \
    'BEGIN { printf "%-8s program %5.1f %%   Xvfb %5.1f %%\n", what, 100 * p / t, 100 * x / t }'
}
sleep 3
xdotool mousemove 500 500
measure playing
xdotool key space
sleep 3
measure paused
xdotool key Escape
