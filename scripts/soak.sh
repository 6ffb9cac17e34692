#!/usr/bin/env bash
# Soak run of the real program: scripts/soak.sh MINUTES [BUILD_DIR]
# Runs the visualiser (BUILD_DIR/sketch/lumetra, default build) under a private X display and
# a private PulseAudio server for MINUTES, with pointer presses of random buttons at random
# places every 0.2-2 s. The sketch plays its file once and takes no arguments, so the track
# loops by length: the demo track is repeated end to end to outlast the run. Every 10 s the
# resident memory is sampled; at the end the program is closed with Escape and the script
# reports the memory drift (last sample against the first one after a 60 s warm-up, by which
# time the whole track has been decoded into memory and every code path has run) and every
# line the program logged. Fails when the program died, logged anything or exited non-zero.
set -euo pipefail
minutes=${1:?usage: soak.sh MINUTES [BUILD_DIR]}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${2:-$root/build}" && pwd)
program=$build/sketch/lumetra
[ -x "$program" ] || { echo "no program at $program: build first" >&2; exit 2; }

source "$root/scripts/services.sh"
start_xvfb 1000x1000
start_pulse

work=$(mktemp -d /tmp/lumetra-soak-XXXXXX)
LUMETRA_SERVICE_DIRS+=("$work")
mkdir -p "$work/data"
one=$work/one.wav
"$build/tools/lumetra_demo_track" "$one"
track_seconds=$(soxi -D "$one")
copies=$(awk -v m="$minutes" -v t="$track_seconds" 'BEGIN { print int(m * 60 / t) + 2 }')
files=()
for _ in $(seq "$copies"); do files+=("$one"); done
sox "${files[@]}" "$work/long.wav"
lame --quiet -b 192 "$work/long.wav" "$work/data/fab.mp3"
rm -f "$one" "$work/long.wav"
echo "track: $copies x ${track_seconds%.*} s of the demo track"

cd "$work"
"$program" >"$work/log" 2>"$work/errors" &
pid=$!
begun=$SECONDS
sleep 2

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0; }
end=$((begun + minutes * 60))
next_sample=$SECONDS
samples=()
presses=0
while [ $SECONDS -lt $end ] && kill -0 $pid 2>/dev/null; do
  if [ $SECONDS -ge $next_sample ]; then
    samples+=("$((SECONDS - begun)) $(rss)")
    next_sample=$((next_sample + 10))
  fi
  xdotool mousemove $((RANDOM % 1000)) $((RANDOM % 1000)) click $((RANDOM % 3 + 1)) >/dev/null 2>&1 || true
  presses=$((presses + 1))
  sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.2f", 0.2 + r / 32768 * 1.8 }')"
done
alive=yes
kill -0 $pid 2>/dev/null || alive=no
samples+=("$((SECONDS - begun)) $(rss)")
xdotool mousemove 500 990 key Escape >/dev/null 2>&1 || true
status=0
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then
  kill -9 $pid
  status=124
fi
wait $pid || status=$?

printf '%s\n' "${samples[@]}" >"$work/rss"
echo "rss samples (s, KiB):"
awk '{ printf "  %5d %8d\n", $1, $2 }' "$work/rss"
awk -v warm=60 '
  $1 >= warm && base == "" { base = $2 }
  { last = $2; if ($2 > max) max = $2 }
  END { printf "memory: first after warm-up %d KiB, last %d KiB, max %d KiB, drift %+d KiB\n", base, last, max, last - base }
' "$work/rss"
echo "pointer presses: $presses; running to the end: $alive; exit status: $status"
lines=$(wc -l <"$work/log")
echo "log lines: $lines"
cat "$work/log"
if [ -s "$work/errors" ]; then
  echo "standard error:"
  cat "$work/errors"
fi
[ "$alive" = yes ] && [ "$status" -eq 0 ] && [ "$lines" -eq 0 ]
