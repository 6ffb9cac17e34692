#!/usr/bin/env bash
# Launch to first shown frame of the visualiser with a 5-minute and a 60-minute MP3 as
# data/fab.mp3, against glut-empty, alternating, on one private Xvfb and PulseAudio server:
#   bench/startup/run.sh BUILD_DIR
# Three more show where the visualiser's own start-up goes: glut-naive (the same first frame in
# raw GL: the driver's own first-draw work), the visualiser with no music file (the window, the
# first frame and the sound server connection) and the same without a sound server.
# Then the visualiser's resident memory 15 seconds after its first frame (the music decoded),
# with the 5-minute MP3 and with no music file at all.
# Env: BENCH_FLOOR (default ../shared/bench-floor from the repo root), BENCH_ROUNDS (default 7).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
floor=$(cd "${BENCH_FLOOR:-$root/../shared/bench-floor}" && pwd)
rounds=${BENCH_ROUNDS:-7}
music="$build/bench-music"
"$root/bench/make-music.sh" "$build" "$music" >&2

# The reference programs build themselves on their first run (beside their sources, or under
# /tmp where that folder is read-only).
reference() {
  BENCH_SECONDS=0.1 BENCH_WARMUP=1 "$floor/$1/run.sh" >/dev/null 2>&1 || true
  if [ -x "$floor/$1/build/$1" ]; then echo "$floor/$1/build/$1"; else echo "${TMPDIR:-/tmp}/bench-floor/$1/build/$1"; fi
}
empty=$(reference glut-empty)
naive=$(reference glut-naive)

source "$root/scripts/services.sh"
start_xvfb >&2
start_pulse >&2
export vblank_mode=0 BENCH_FIRST_FRAME_SO="$build/bench/startup/bench_first_frame.so"
lumetra="$build/sketch/lumetra"
"$build/bench/startup/bench_startup" "$rounds" \
  "glut-empty=$empty" \
  "glut-naive=$naive" \
  "lumetra-5min=$lumetra@$music/five.mp3" \
  "lumetra-60min=$lumetra@$music/sixty.mp3" \
  "lumetra-60min-no-header=$lumetra@$music/sixty-notag.mp3" \
  "lumetra-no-music=$lumetra@/nonexistent/fab.mp3" \
  "lumetra-no-music-null-output=env LUMETRA_AUDIO_OUTPUT=null $lumetra@/nonexistent/fab.mp3"
BENCH_RSS_AFTER=15 "$build/bench/startup/bench_startup" 1 \
  "lumetra-no-music=$lumetra@/nonexistent/fab.mp3" \
  "lumetra-5min=$lumetra@$music/five.mp3" | grep '^startup' | sed 's/^startup/memory/'
