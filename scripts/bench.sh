#!/usr/bin/env bash
# Builds and runs every benchmark and prints a short table at the end:
#   frame    the visualiser's frames per second and CPU per frame against gl-scene and gl-empty
#            (bench/reference/: its picture in plain GL calls, and clear and swap only),
#            alternating in one run, after checking that gl-scene draws the same picture; and
#            where its frame goes
#   startup  launch to first shown frame with a 5- and a 60-minute MP3 against gl-empty,
#            and the resident memory with the 5-minute MP3 loaded
#   audio    MP3 decoding speed, memory per minute of loaded audio, a seek ahead of the decoder,
#            mixing CPU for 1 and 32 channels, one ofSoundGetSpectrum(128)
#   render   a 2-minute track rendered to video at 1000 x 1000, 60 fps, against drawing the same
#            frames alone and encoding as many frames alone (BENCH_RENDER_SECONDS, default 120), with
#            every thread the libraries start and with one thread per stage
# Env: LUMETRA_BENCH_BUILD (build folder, default build-bench), BENCH_SECONDS (10), BENCH_ROUNDS
# (3 for the frame, 7 for start-up). Takes about ten minutes; the detailed results are in BUILD/bench-results/.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${LUMETRA_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMETRA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target lumetra lumetra_demo_track bench_frame bench_startup \
  bench_first_frame bench_audio bench_render bench_gl_empty bench_gl_scene >/dev/null
out="$build/bench-results"
mkdir -p "$out"

echo "== frame" >&2
bench/frame/run.sh "$build" | tee "$out/frame.txt"
echo "== startup" >&2
BENCH_ROUNDS=${BENCH_STARTUP_ROUNDS:-7} bench/startup/run.sh "$build" | tee "$out/startup.txt"
echo "== audio" >&2
"$build/bench/audio/bench_audio" --benchmark_filter='BM_DecodeMp3|BM_LoadedMemory|BM_SeekAhead|BM_Mix|BM_Spectrum/128|BM_SpectrumLog/0' \
  --benchmark_out="$out/audio.json" --benchmark_out_format=json >&2
echo "== render" >&2
bench/render/run.sh "$build" | tee "$out/render.txt"

python3 - "$out" <<'PY'
import json, re, sys
out = sys.argv[1]
frame = open(out + "/frame.txt").read()
startup = open(out + "/startup.txt").read()
audio = {b["name"]: b for b in json.load(open(out + "/audio.json"))["benchmarks"]}
rows = []
def find(pattern, text):
    m = re.search(pattern, text)
    return m.groups() if m else None
r = find(r"lumetra-reference-scene\s+/ gl-scene\s+fps ratio ([\d.]+), cpu-per-frame ratio \(ref/mine\) ([\d.]+)", frame)
if r: rows.append(("frame: lumetra / gl-scene, same picture", "%s fps, %s cpu" % r, "(gl-scene on glibc's heap defaults)"))
r = find(r"lumetra-reference-scene\s+/ gl-scene\+heap\s+fps ratio ([\d.]+), cpu-per-frame ratio \(ref/mine\) ([\d.]+)", frame)
if r: rows.append(("frame: lumetra / gl-scene with kept heap", "%s fps, %s cpu" % r, ">= 0.95 (same heap setting)"))
r = find(r"\n  lumetra\s+/ gl-scene\s+fps ratio ([\d.]+), cpu-per-frame ratio \(ref/mine\) ([\d.]+)", frame)
if r: rows.append(("frame: lumetra with music / gl-scene", "%s fps, %s cpu" % r, ""))
r = find(r"\n  lumetra\s+/ gl-empty\s+fps ratio ([\d.]+)", frame)
if r: rows.append(("frame: lumetra with music / gl-empty", "%s fps" % r, ""))
for name, target in (("gl-scene", "(its scene in plain GL)"), ("lumetra-5min", "<= +100 ms"), ("lumetra-60min", "<= +300 ms"),
                     ("lumetra-60min-no-header", "<= +300 ms"), ("lumetra-no-music", "")):
    r = find(r"startup %s median_first_frame_ms=([\d.]+) minus_gl-empty_ms=(-?[\d.]+)" % re.escape(name), startup)
    if r: rows.append(("start-up: %s vs gl-empty" % name, "%+.0f ms (%.0f ms)" % (float(r[1]), float(r[0])), target))
r = find(r"memory lumetra-5min .* rss_mb=([\d.]+)", startup)
if r: rows.append(("memory: resident, 5-minute MP3 loaded", "%s MB" % r, "reported"))
pcm16_per_min = 44100 * 4 * 60 / 1e6
def counter(name, key):
    b = audio.get(name)
    return b and b.get(key)
v = counter("BM_LoadedMemory/iterations:1", "MB_per_min")
if v: rows.append(("memory per minute of loaded audio", "%.2f MB = %.3f x 16-bit PCM" % (v, v / pcm16_per_min), "<= 1.05"))
v = counter("BM_DecodeMp3/iterations:3/real_time", "audio_s_per_s")
if v: rows.append(("MP3 decoding", "%.0f x real time" % v, ""))
v = counter("BM_SeekAhead/iterations:3/real_time", "ms_to_sound")
if v: rows.append(("5-min MP3 loaded and played from 90 %", "sounds after %.0f ms" % v, "(decoder goes there first)"))
for n, target in ((1, "<= 0.25 % resampled"), (32, "< 20 %")):
    for rate in (44100, 48000):
        b = audio.get("BM_Mix/%d/%d" % (n, rate))
        if b:
            ms = b["cpu_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
            rows.append(("mixing %d channel(s) at %d Hz%s" % (n, rate, " (resampled)" if rate != 48000 else ""),
                         "%.2f %% of a core" % (ms / 10), target))
for n, target in ((1, ""), (32, "<= 0.2")):
    v = counter("BM_Mix/%d/44100" % n, "vs_libsamplerate")
    if v: rows.append(("mixing %d resampled / libsamplerate alone" % n, "%.2f x (interleaved)" % v, target))
b = audio.get("BM_Spectrum/128")
if b:
    us = b["cpu_time"] * {"us": 1, "ms": 1e3, "ns": 1e-3}[b["time_unit"]]
    rows.append(("ofSoundGetSpectrum(128)", "%.1f us" % us, "< 20 us"))
b = audio.get("BM_SpectrumLog/0")
if b:
    us = b["cpu_time"] * {"us": 1, "ms": 1e3, "ns": 1e-3}[b["time_unit"]]
    rows.append(("ofSoundGetSpectrum(options), 128 log bands", "%.1f us" % us, ""))
render = open(out + "/render.txt").read()
for config, label in (("all-threads", ""), ("one-thread", ", one thread per stage")):
    part = render.split(config + ":", 1)[1].split(":\n", 1)[0] if config + ":" in render else ""
    for stage in ("render", "draw", "encode"):
        r = find(r"\n\s*%s\s+([\d.]+) x real time" % stage, "\n" + part)
        if r: rows.append(("render 2 min at 1000 x 1000, 60 fps%s: %s%s" % (label, stage, "" if stage == "render" else " only"),
                           "%s x real time" % r, ""))
    r = find(r"ratio render / max\(draw, encode\) = ([\d.]+)", part)
    f = find(r"floor on (\d+) cores: .* = ([\d.]+)", part)
    if r: rows.append(("render time / max(draw-only, encode-only)%s" % label,
                       r[0] + (" (floor %s on %s cores)" % (f[1], f[0]) if f else ""), "<= 1.15"))
print()
print("%-48s %-34s %s" % ("figure", "measured", "target"))
for row in rows:
    print("%-48s %-34s %s" % row)
PY
