#!/usr/bin/env bash
# The catalogue benchmark: bench/catalogue/run.sh BUILD_DIR
# Eight tracks of BENCH_TRACK_SECONDS (default 8) cut from the demo track, rendered at
# BENCH_SIZE (default 640x640) and BENCH_FPS (default 30): one track alone, all eight with
# --render-each, the same eight one job a track under GNU parallel -j1 and -j2, and the floor:
# the same videos encoded again from their decoded pictures, with the encoder settings of a
# render, so no drawing at all. Prints wall and CPU seconds and videos per hour for each.
set -euo pipefail
build=$(cd "$1" && pwd)
lumetra=$build/sketch/lumetra
seconds=${BENCH_TRACK_SECONDS:-8}
size=${BENCH_SIZE:-640x640}
fps=${BENCH_FPS:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/tools/lumetra_demo_track" demo.wav >/dev/null
mkdir -p music
for i in 1 2 3 4 5 6 7 8; do
  sox demo.wav "music/track $i.wav" trim $(((i - 1) * 7 % 50)) "$seconds"
done
options=(--size "$size" --fps "$fps" --seed 1)
# Runs the command; prints its wall time, the CPU time of it and its children, and videos per hour.
measure() {  # NAME VIDEOS COMMAND...
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
name, videos, command = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
start = time.monotonic()
subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
wall = time.monotonic() - start
used = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%-30s %d videos  wall %6.1f s  cpu %6.1f s  %6.0f videos/hour" %
      (name, videos, wall, used.ru_utime + used.ru_stime, videos * 3600 / wall), flush=True)
PY
}
echo "8 tracks of $seconds s at $size, $fps fps, on $(nproc) cores (load $(cut -d' ' -f1 /proc/loadavg))"
measure "one render" 1 "$lumetra" "${options[@]}" --render one.mp4 "music/track 1.wav"
measure "--render-each of 8" 8 "$lumetra" "${options[@]}" --render-each each music
measure "parallel -j1, a job a track" 8 bash -c "'$lumetra' --list0 music | parallel -0 -j1 '$lumetra' ${options[*]} --render-each j1 {}"
measure "parallel -j2, a job a track" 8 bash -c "'$lumetra' --list0 music | parallel -0 -j2 '$lumetra' ${options[*]} --render-each j2 {}"
measure "floor: encoding alone, -j1" 8 bash -c 'for f in each/*.mp4; do ffmpeg -v error -y -i "$f" -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k "floor-$(basename "$f")"; done'
for f in each/*.mp4; do cmp -s "$f" "j2/$(basename "$f")" || echo "differs: $f"; done
