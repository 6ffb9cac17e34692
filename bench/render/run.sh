#!/usr/bin/env bash
# The render benchmark: bench/render/run.sh BUILD_DIR
# Renders BENCH_RENDER_SECONDS (default 120) of a generated track at 1000 x 1000, 60 fps, then
# draws the same frames without encoding, then encodes as many frames already in memory, on a
# private Xvfb; BENCH_ROUNDS (default 1) rounds, alternating. Prints one line per run and the
# ratio render time / max(draw-only, encode-only) of the medians.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
seconds=${BENCH_RENDER_SECONDS:-120}
rounds=${BENCH_ROUNDS:-1}
work=$(mktemp -d)
source "$here/../../scripts/services.sh"
LUMETRA_SERVICE_DIRS+=("$work")
start_xvfb
mkdir -p "$work/data"
"$build/tools/lumetra_demo_track" "$work/demo.wav" >/dev/null
# Two minutes: the one-minute demo track twice.
sox "$work/demo.wav" -t wav - repeat 1 2>/dev/null | lame --quiet -b 192 - "$work/data/fab.mp3"
bench=$build/bench/render/bench_render
for round in $(seq "$rounds"); do
  echo "render $("$bench" render "$work" "$work/render.mp4" "$seconds" 2>/dev/null)"
  echo "draw $("$bench" draw "$work" "$work/unused.mp4" "$seconds" 2>/dev/null)"
  echo "encode $("$bench" encode "$work/render.mp4" "$work/encode.mp4" "$seconds" 2>/dev/null)"
done | tee "$work/runs.txt"
python3 - "$work/runs.txt" <<'PY'
import re, statistics, sys
runs = {}
for line in open(sys.argv[1]):
    m = re.match(r"(\w+) seconds=([\d.]+) wall=([\d.]+) speed=([\d.]+) cpu=([\d.]+)", line)
    if m: runs.setdefault(m.group(1), []).append((float(m.group(3)), float(m.group(4)), float(m.group(5))))
med = {k: (statistics.median(w for w, _, _ in v), statistics.median(s for _, s, _ in v), statistics.median(c for _, _, c in v)) for k, v in runs.items()}
for k in ("render", "draw", "encode"):
    if k in med: print("%-7s %.2f x real time (%.1f s wall, %.1f s CPU)" % (k, med[k][1], med[k][0], med[k][2]))
if len(med) == 3:
    print("ratio render / max(draw, encode) = %.2f (wall)" % (med["render"][0] / max(med["draw"][0], med["encode"][0])))
    print("CPU render / (draw + encode) = %.2f" % (med["render"][2] / (med["draw"][2] + med["encode"][2])))
PY
