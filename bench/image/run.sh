#!/usr/bin/env bash
# Decoding time of a 4000 x 3000 JPEG and PNG (a photo-like picture made by ffmpeg) with
# ofImage::load against djpeg and pngtopnm on the same files, in one run; medians of RUNS:
#   bench/image/run.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
picture="testsrc2=size=4000x3000:duration=0.1,noise=alls=12:allf=t"
ffmpeg -nostdin -v error -f lavfi -i "$picture" -frames:v 1 -q:v 3 "$work/photo.jpg"
ffmpeg -nostdin -v error -f lavfi -i "$picture" -frames:v 1 -pix_fmt rgb24 "$work/photo.png"
# The median wall time in ms of a command run RUNS times.
median() {
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
  done | sort -n | sed -n "$(((runs + 1) / 2))p"
}
for kind in jpg png; do
  file="$work/photo.$kind"
  ours=$("$build/bench/image/bench_image" "$file" "$runs")
  if [ "$kind" = jpg ]; then theirs=$(median djpeg -rgb "$file"); tool=djpeg; else theirs=$(median pngtopnm "$file"); tool=pngtopnm; fi
  echo "$kind $(du -k "$file" | cut -f1) kB: ofImage::load ${ours} ms, $tool ${theirs} ms"
done
