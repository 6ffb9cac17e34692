#!/usr/bin/env bash
# Frame rate of the visualiser against the plain-GL reference programs (bench/reference/), in
# one run:
#   bench/frame/run.sh BUILD_DIR
# First the check that the comparison is fair: the visualiser drawing the reference scene
# (BENCH_SCENE=reference, see frame.cpp) and gl-scene must give the same picture at frame 100;
# the run stops when they do not. Then each round runs, one after another, each on a display of
# its own: the visualiser (bench_frame, on a private PulseAudio server, playing the demo track),
# the visualiser drawing the reference scene, gl-scene, gl-scene with glibc's heap kept (the same
# heap setting the framework makes, given through GLIBC_TUNABLES) and gl-empty.
# Medians over the rounds and the ratios are printed at the end.
# Env: BENCH_SECONDS (timed seconds per run, default 10), BENCH_ROUNDS (default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
scene="$build/bench/reference/bench_gl_scene"
empty="$build/bench/reference/bench_gl_empty"
rounds=${BENCH_ROUNDS:-3}
export BENCH_SECONDS=${BENCH_SECONDS:-10}
music="$build/bench-music"
"$root/bench/make-music.sh" "$build" "$music" >&2
source "$root/scripts/services.sh"
start_pulse >&2

work=$(mktemp -d)
trap 'rm -rf "$work"; stop_services' EXIT
mkdir -p "$work/data"
ln -s "$music/demo.mp3" "$work/data/fab.mp3"
results="$work/results"
: >"$results"

# Runs a program on a display of its own and keeps its result line.
on_own_display() {
  (
    LUMETRA_SERVICE_PIDS=()
    trap stop_services EXIT
    start_xvfb >&2
    export BENCH_XVFB_PID=${LUMETRA_SERVICE_PIDS[0]} vblank_mode=0
    cd "$work" && "$@" | grep '^peer='
  )
}
run_lumetra() { on_own_display "$build/bench/frame/bench_frame"; }

# The same picture, or the comparison means nothing.
shots="$build/bench-results/shots"
mkdir -p "$shots"
BENCH_SHOT="$shots/gl-scene.ppm" on_own_display "$scene" || true
BENCH_SCENE=reference BENCH_SHOT="$shots/lumetra-reference-scene.ppm" on_own_display "$build/bench/frame/bench_frame" || true
if ! python3 "$root/bench/frame/same-picture.py" "$shots/lumetra-reference-scene.ppm" "$shots/gl-scene.ppm"; then
  echo "frame: the visualiser's reference scene is not gl-scene's picture (see $shots)" >&2
  exit 1
fi

keep_heap=glibc.malloc.trim_threshold=67108864:glibc.malloc.top_pad=1048576
for round in $(seq "$rounds"); do
  echo "round $round/$rounds" >&2
  run_lumetra | tee -a "$results" >&2
  BENCH_SCENE=reference run_lumetra | tee -a "$results" >&2
  on_own_display "$scene" 2>/dev/null | tee -a "$results" >&2
  GLIBC_TUNABLES=$keep_heap on_own_display "$scene" 2>/dev/null |
    sed 's/^peer=gl-scene/peer=gl-scene+heap/' | tee -a "$results" >&2
  on_own_display "$empty" 2>/dev/null | tee -a "$results" >&2
done

python3 - "$results" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    fields = dict(f.split("=", 1) for f in line.split())
    runs.setdefault(fields["peer"], []).append(fields)
def med(peer, key):
    values = [float(r[key]) for r in runs.get(peer, []) if r.get(key) not in (None, "n/a")]
    return statistics.median(values) if values else float("nan")
print("frame (medians of %d alternating runs, %s s each)" % (len(runs.get("lumetra", [])), runs["lumetra"][0]["seconds"][:4] if "lumetra" in runs else "?"))
print("  %-18s %9s %14s %14s" % ("program", "fps", "cpu ms/frame", "xvfb ms/frame"))
for peer in ("lumetra", "lumetra-reference-scene", "gl-scene", "gl-scene+heap", "gl-empty"):
    print("  %-18s %9.2f %14.2f %14.2f" % (peer, med(peer, "fps"), med(peer, "cpu_ms_per_frame"), med(peer, "xvfb_cpu_ms_per_frame")))
for mine, ref in (("lumetra-reference-scene", "gl-scene"), ("lumetra-reference-scene", "gl-scene+heap"),
                  ("lumetra", "gl-scene"), ("lumetra", "gl-scene+heap"), ("lumetra", "gl-empty")):
    # Per round: the two ran one after the other, so their ratio is the robust figure.
    mine_runs, ref_runs = runs.get(mine, []), runs.get(ref, [])
    fps = [float(a["fps"]) / float(b["fps"]) for a, b in zip(mine_runs, ref_runs)]
    cpu = [float(b["cpu_ms_per_frame"]) / float(a["cpu_ms_per_frame"]) for a, b in zip(mine_runs, ref_runs)]
    if fps:
        print("  %-24s / %-16s fps ratio %.3f, cpu-per-frame ratio (ref/mine) %.3f  (medians of per-round ratios)"
              % (mine, ref, statistics.median(fps), statistics.median(cpu)))
for peer in ("lumetra", "lumetra-reference-scene"):
  print("  %s frame, wall ms: update (spectrum + tops) %.3f, draw %.2f = building %.2f + GL calls %.2f, swap %.2f, rest %.2f; main thread cpu %.2f ms; mean strand length %.0f px"
      % ((peer,) + tuple(med(peer, k) for k in ("update_ms", "draw_ms", "build_ms", "gl_ms", "swap_ms", "other_ms", "main_cpu_ms_per_frame", "mean_height"))))
PY
