#!/usr/bin/env bash
# Launch to first shown frame of the visualiser with a 5-minute and a 60-minute MP3 as
# data/fab.mp3, against gl-empty (bench/reference/), alternating, on one private Xvfb and
# PulseAudio server:
#   bench/startup/run.sh BUILD_DIR
# Three more show where the visualiser's own start-up goes: gl-scene (the same first frame in
# plain GL: the driver's own first-draw work), the visualiser with no music file (the window, the
# first frame and the sound server connection) and the same without a sound server.
# Then the visualiser's resident memory 15 seconds after its first frame (the music decoded),
# with the 5-minute MP3 and with no music file at all.
# Env: BENCH_ROUNDS (default 7).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
rounds=${BENCH_ROUNDS:-7}
music="$build/bench-music"
"$root/bench/make-music.sh" "$build" "$music" >&2

empty="$build/bench/reference/bench_gl_empty"
scene="$build/bench/reference/bench_gl_scene"

source "$root/scripts/services.sh"
start_xvfb >&2
start_pulse >&2
export vblank_mode=0 BENCH_FIRST_FRAME_SO="$build/bench/startup/bench_first_frame.so"
lumetra="$build/sketch/lumetra"
"$build/bench/startup/bench_startup" "$rounds" \
  "gl-empty=$empty" \
  "gl-scene=$scene" \
  "lumetra-5min=$lumetra@$music/five.mp3" \
  "lumetra-60min=$lumetra@$music/sixty.mp3" \
  "lumetra-60min-no-header=$lumetra@$music/sixty-notag.mp3" \
  "lumetra-no-music=$lumetra@/nonexistent/fab.mp3" \
  "lumetra-no-music-null-output=env LUMETRA_AUDIO_OUTPUT=null $lumetra@/nonexistent/fab.mp3"
BENCH_RSS_AFTER=15 "$build/bench/startup/bench_startup" 1 \
  "lumetra-no-music=$lumetra@/nonexistent/fab.mp3" \
  "lumetra-5min=$lumetra@$music/five.mp3" | grep '^startup' | sed 's/^startup/memory/'
