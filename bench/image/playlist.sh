#!/usr/bin/env bash
# Peak memory of a render of a playlist whose every track has a 3000 x 3000 cover beside it, for
# 20 and for TRACKS tracks (default 200) of 0.3 s, and for 20 with --background none: the covers
# are decoded one at a time, so the peak must not grow with the playlist.
#   bench/image/playlist.sh BUILD_DIR [TRACKS]
set -euo pipefail
build=$(cd "$1" && pwd)
tracks=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=3000x3000:duration=0.1,noise=alls=12:allf=t" -frames:v 1 -q:v 3 "$work/cover.jpg"
sox -n -r 44100 -c 2 "$work/tone.wav" synth 0.3 sine 440 vol 0.3
for i in $(seq -w 1 "$tracks"); do
  mkdir "$work/$i"
  ln "$work/tone.wav" "$work/$i/tone.wav"
  ln "$work/cover.jpg" "$work/$i/cover.jpg"
done
for run in "20 cover" "$tracks cover" "20 none"; do
  set -- $run
  list=$(cd "$work" && ls -d */ | head -n "$1" | sed "s|^|$work/|;s|/$|/tone.wav|")
  # shellcheck disable=SC2086
  DISPLAY= /usr/bin/time -o "$work/peak" -f '%M' "$build/sketch/lumetra" --render "$work/out.mp4" --overwrite \
    --fps 10 --size 320x320 --background "$2" $list >/dev/null 2>&1
  peak=$(tail -n 1 "$work/peak")
  echo "$1 tracks with 3000 x 3000 covers, --background $2: peak resident memory $((peak / 1024)) MB"
done
