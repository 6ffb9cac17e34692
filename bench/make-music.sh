#!/usr/bin/env bash
# Makes the benchmarks' music once: make-music.sh BUILD_DIR OUT_DIR
#   demo.mp3          the demo track (one minute), for the frame benchmark
#   five.mp3          the demo track repeated to 5 minutes
#   sixty.mp3         the demo track repeated to 60 minutes
#   sixty-notag.mp3   the same without the LAME/Info header, so its length has to be scanned
# All 192 kbit/s CBR, 44.1 kHz stereo. Files already there are kept.
set -euo pipefail
build=$1
out=$2
mkdir -p "$out"
wav="$out/demo.wav"
[ -f "$wav" ] || "$build/tools/lumetra_demo_track" "$wav"
[ -f "$out/demo.mp3" ] || lame --quiet -b 192 "$wav" "$out/demo.mp3"
make_long() {  # make_long NAME MINUTES [LAME OPTIONS]
  local name=$1 minutes=$2
  shift 2
  [ -f "$out/$name.mp3" ] && return 0
  sox "$wav" -t wav - repeat $((minutes - 1)) | lame --quiet -b 192 "$@" - "$out/$name.mp3.part"
  mv "$out/$name.mp3.part" "$out/$name.mp3"
}
make_long five 5
make_long sixty 60
make_long sixty-notag 60 -t
