#!/usr/bin/env bash
# Shaders, in one run: bench/shader/run.sh BUILD_DIR
# - a render at 1000 x 1000, 60 fps, x264 as the default render, of BENCH_RENDER_SECONDS
#   (default 30) of the demo track: with a simple shader (simple.glsl, a few instructions a
#   pixel), with the strands, FFmpeg's showcqt filter (the same x264 settings) and encoding alone
#   (bench_render encode: the shader's pictures, already in memory);
# - the live frame (bench_frame on a display of its own, BENCH_SECONDS each): the strands and
#   the simple shader over the whole 1000 x 1000 window, against gl-empty (a window that only
#   clears and swaps): the difference is the cost of the shader's pass;
# - the time from a save to the first picture drawn with the new version (bench_shader_recompile)
#   for simple.glsl and for the project's three shaders.
# BENCH_ROUNDS (default 1) rounds of the renders, alternating; medians are printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/bench/shader
build=$(cd "$1" && pwd)
seconds=${BENCH_RENDER_SECONDS:-30}
rounds=${BENCH_ROUNDS:-1}
export BENCH_SECONDS=${BENCH_SECONDS:-10}
music="$build/bench-music"
"$root/bench/make-music.sh" "$build" "$music" >&2
source "$root/scripts/services.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"; stop_services' EXIT
mkdir -p "$work/data"
ln -s "$music/demo.mp3" "$work/data/fab.mp3"
lumetra=$build/sketch/lumetra
results=$work/results
: >"$results"

# timed NAME COMMAND...: one line "NAME wall=W cpu=C" (CPU of the command and its threads).
timed() {
  local name=$1
  shift
  /usr/bin/time -f "$name wall=%e cpu=%U+%S" "$@" >/dev/null 2>"$work/time.txt" || { cat "$work/time.txt" >&2; return 1; }
  tail -n 1 "$work/time.txt" | tee -a "$results" >&2
}

cd "$work"
for round in $(seq "$rounds"); do
  echo "round $round/$rounds" >&2
  timed shader "$lumetra" --render shader.mp4 --overwrite --duration "$seconds" --shader "$here/simple.glsl" data/fab.mp3
  timed strands "$lumetra" --render strands.mp4 --overwrite --duration "$seconds" data/fab.mp3
  timed showcqt ffmpeg -v error -y -t "$seconds" -i data/fab.mp3 \
    -filter_complex "[0:a]showcqt=s=1000x1000:r=60,format=yuv420p[v]" -map "[v]" -map 0:a \
    -c:v libx264 -preset veryfast -crf 18 -c:a aac -b:a 192k showcqt.mp4
  echo "encode $("$build/bench/render/bench_render" encode shader.mp4 encode.mp4 "$seconds" 2>/dev/null)" |
    sed -E 's/.*wall=([0-9.]+).*cpu=([0-9.]+).*/encode wall=\1 cpu=\2+0/' | tee -a "$results" >&2
done

# The live frame, each on a display of its own with the demo track playing on a private server.
start_pulse >&2
frame() {
  (
    LUMETRA_SERVICE_PIDS=()
    trap stop_services EXIT
    start_xvfb >&2
    export BENCH_XVFB_PID=${LUMETRA_SERVICE_PIDS[0]} vblank_mode=0
    "$@" | grep '^peer='
  )
}
frame "$build/bench/frame/bench_frame" | tee -a "$results" >&2
BENCH_SHADER=$here/simple.glsl frame "$build/bench/frame/bench_frame" | tee -a "$results" >&2
frame "$build/bench/reference/bench_gl_empty" 2>/dev/null | tee -a "$results" >&2

for shader in "$here/simple.glsl" "$root"/sketch/shaders/*.glsl; do
  echo "recompile $(basename "$shader") $("$build/bench/shader/bench_shader_recompile" "$shader" 2>/dev/null)" |
    tee -a "$results" >&2
done

python3 - "$results" "$seconds" <<'PY'
import re, statistics, sys
seconds = float(sys.argv[2])
renders, frames, recompiles = {}, {}, []
for line in open(sys.argv[1]):
    m = re.match(r"(\w+) wall=([\d.]+) cpu=([\d.]+)\+([\d.]+)", line)
    if m:
        renders.setdefault(m.group(1), []).append((float(m.group(2)), float(m.group(3)) + float(m.group(4))))
    elif line.startswith("peer="):
        f = dict(x.split("=", 1) for x in line.split())
        frames[f["peer"]] = f
    elif line.startswith("recompile"):
        recompiles.append(line.split(None, 2)[1:])
print("render, %g s of music at 1000 x 1000, 60 fps, x264 veryfast crf 18 (medians of %d rounds):" %
      (seconds, len(renders.get("shader", []))))
for name, label in (("shader", "--render --shader simple.glsl"), ("strands", "--render (the strands)"),
                    ("showcqt", "ffmpeg showcqt"), ("encode", "encoding alone")):
    if name in renders:
        wall = statistics.median(r[0] for r in renders[name])
        cpu = statistics.median(r[1] for r in renders[name])
        print("  %-30s %6.2f x real time  (%.1f s wall, %.1f s CPU)" % (label, seconds / wall, wall, cpu))
print("live frame at 1000 x 1000:")
for peer, label in (("lumetra", "strands"), ("lumetra-shader", "simple shader"), ("gl-empty", "gl-empty")):
    if peer in frames:
        print("  %-14s %8.1f fps  %6.2f ms CPU/frame" % (label, float(frames[peer]["fps"]), float(frames[peer]["cpu_ms_per_frame"])))
if "lumetra-shader" in frames and "gl-empty" in frames:
    print("  one full-window shader pass: %.2f ms CPU/frame over gl-empty" %
          (float(frames["lumetra-shader"]["cpu_ms_per_frame"]) - float(frames["gl-empty"]["cpu_ms_per_frame"])))
print("from a save to the first picture drawn with it (medians):")
for name, figures in recompiles:
    print("  %-12s %s" % (name, figures.strip()))
PY
