#!/usr/bin/env bash
# Frame rate of the visualiser against the raw-GL reference programs, in one run:
#   bench/frame/run.sh BUILD_DIR
# Each round runs, one after another, the visualiser (bench_frame, on a private Xvfb and a
# private PulseAudio server, playing the demo track), the visualiser drawing the reference
# programs' picture (BENCH_SCENE=reference, see frame.cpp), glut-naive, glut-naive with glibc's heap
# kept (the same heap setting the framework makes, given through GLIBC_TUNABLES) and glut-empty.
# Medians over the rounds and the ratios are printed at the end.
# Env: BENCH_FLOOR (the reference programs' folder; default ../shared/bench-floor from the repo
# root), BENCH_SECONDS (timed seconds per run, default 10), BENCH_ROUNDS (default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
floor=$(cd "${BENCH_FLOOR:-$root/../shared/bench-floor}" && pwd)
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

run_lumetra() {
  (
    # A display of its own, as the reference programs have.
    LUMETRA_SERVICE_PIDS=()
    trap stop_services EXIT
    start_xvfb >&2
    export BENCH_XVFB_PID=${LUMETRA_SERVICE_PIDS[0]} vblank_mode=0
    cd "$work" && "$build/bench/frame/bench_frame" | grep '^peer='
  )
}

keep_heap=glibc.malloc.trim_threshold=67108864:glibc.malloc.top_pad=1048576
for round in $(seq "$rounds"); do
  echo "round $round/$rounds" >&2
  run_lumetra | tee -a "$results" >&2
  BENCH_SCENE=reference run_lumetra | tee -a "$results" >&2
  "$floor/glut-naive/run.sh" 2>/dev/null | grep '^peer=' | tee -a "$results" >&2
  GLIBC_TUNABLES=$keep_heap "$floor/glut-naive/run.sh" 2>/dev/null | grep '^peer=' |
    sed 's/^peer=glut-naive/peer=glut-naive+heap/' | tee -a "$results" >&2
  "$floor/glut-empty/run.sh" 2>/dev/null | grep '^peer=' | tee -a "$results" >&2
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
for peer in ("lumetra", "lumetra-reference-scene", "glut-naive", "glut-naive+heap", "glut-empty"):
    print("  %-18s %9.2f %14.2f %14.2f" % (peer, med(peer, "fps"), med(peer, "cpu_ms_per_frame"), med(peer, "xvfb_cpu_ms_per_frame")))
for mine, ref in (("lumetra-reference-scene", "glut-naive"), ("lumetra-reference-scene", "glut-naive+heap"),
                  ("lumetra", "glut-naive"), ("lumetra", "glut-naive+heap"), ("lumetra", "glut-empty")):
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
