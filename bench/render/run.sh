#!/usr/bin/env bash
# The render benchmark: bench/render/run.sh BUILD_DIR
# Renders BENCH_RENDER_SECONDS (default 120) of a generated track at 1000 x 1000, 60 fps, then
# draws the same frames without encoding, then encodes as many frames already in memory, with no
# display (the render draws through EGL); BENCH_ROUNDS (default 1) rounds, alternating. Prints one line per run and the
# ratio render time / max(draw-only, encode-only) of the medians.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
seconds=${BENCH_RENDER_SECONDS:-120}
rounds=${BENCH_ROUNDS:-1}
work=$(mktemp -d)
source "$here/../../scripts/services.sh"
LUMETRA_SERVICE_DIRS+=("$work")
mkdir -p "$work/data"
"$build/tools/lumetra_demo_track" "$work/demo.wav" >/dev/null
# Two minutes: the one-minute demo track twice.
sox "$work/demo.wav" -t wav - repeat 1 2>/dev/null | lame --quiet -b 192 - "$work/data/fab.mp3"
bench=$build/bench/render/bench_render
# Each stage runs twice: as it runs for a user (Mesa's and the codec's threads on every core), and
# with one thread for each (LP_NUM_THREADS=0, BENCH_ENCODER_THREADS=1), where render against the
# slower stage shows what the pipeline itself costs, whatever the number of cores.
stage() {  # CONFIG STAGE ARGS...
  local config=$1 name=$2
  shift 2
  if [ "$config" = one-thread ]; then
    echo "$config $name $(LP_NUM_THREADS=0 BENCH_ENCODER_THREADS=1 "$bench" "$name" "$@" 2>/dev/null)"
  else
    echo "$config $name $("$bench" "$name" "$@" 2>/dev/null)"
  fi
}
for round in $(seq "$rounds"); do
  for config in all-threads one-thread; do
    stage $config render "$work" "$work/render.mp4" "$seconds"
    stage $config draw "$work" "$work/unused.mp4" "$seconds"
    stage $config encode "$work/render.mp4" "$work/encode.mp4" "$seconds"
  done
done | tee "$work/runs.txt"
python3 - "$work/runs.txt" "$(nproc)" <<'PY'
import re, statistics, sys
cores = int(sys.argv[2])
runs = {}
for line in open(sys.argv[1]):
    m = re.match(r"([\w-]+) (\w+) seconds=([\d.]+) wall=([\d.]+) speed=([\d.]+) cpu=([\d.]+)", line)
    if m: runs.setdefault((m.group(1), m.group(2)), []).append(tuple(float(m.group(i)) for i in (4, 5, 6)))
for config in ("all-threads", "one-thread"):
    med = {stage: tuple(statistics.median(r[i] for r in runs[(config, stage)]) for i in range(3))
           for stage in ("render", "draw", "encode") if (config, stage) in runs}
    print("%s:" % config)
    for k in ("render", "draw", "encode"):
        if k in med: print("  %-7s %.2f x real time (%.1f s wall, %.1f s CPU)" % (k, med[k][1], med[k][0], med[k][2]))
    if len(med) == 3:
        slower = max(med["draw"][0], med["encode"][0])
        print("  ratio render / max(draw, encode) = %.2f (wall)" % (med["render"][0] / slower))
        # No render can beat the stages' CPU shared out over the cores.
        print("  floor on %d cores: (draw CPU + encode CPU) / cores / max(draw, encode) = %.2f" %
              (cores, max(1.0, (med["draw"][2] + med["encode"][2]) / cores / slower)))
        print("  CPU render / (draw + encode) = %.2f" % (med["render"][2] / (med["draw"][2] + med["encode"][2])))
PY
