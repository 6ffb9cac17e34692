#!/usr/bin/env bash
# The gap at a join, live: bench/gapless/run.sh BUILD_DIR
# Five WAV parts of one 440 Hz sine (1.37 s each, so no join falls on a frame's edge) are played
# by the visualiser on a private PulseAudio server while its null sink's monitor is recorded; the
# runs of 1 ms below half the sine's level between the first and the last sound are the gaps.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/../../scripts/services.sh"
LUMETRA_SERVICE_DIRS+=("$work")
start_xvfb
start_pulse
cd "$work"
sox -n -r 48000 -c 2 -b 16 whole.wav synth 6.85 sine 440 vol 0.5
for i in 0 1 2 3 4; do sox whole.wav "part$i.wav" trim "$(python3 -c "print($i * 1.37)")" 1.37; done
parec -d ci_null.monitor --rate=48000 --channels=1 --format=s16le --latency-msec=10 >rec.raw &
recorder=$!
sleep 0.5
timeout 20 "$build/sketch/lumetra" part0.wav part1.wav part2.wav part3.wav part4.wav >/dev/null 2>&1 || true
sleep 0.3
kill "$recorder"
wait "$recorder" 2>/dev/null || true
python3 - rec.raw <<'PY'
import array, sys
data = open(sys.argv[1], 'rb').read()
samples = array.array('h')
samples.frombytes(data[:len(data) // 2 * 2])
levels = [max(abs(x) for x in samples[i:i + 48]) for i in range(0, len(samples) - 48, 48)]
peak = max(levels)
loud = [level > peak / 2 for level in levels]
first, last = loud.index(True), len(loud) - 1 - loud[::-1].index(True)
gaps, run = [], 0
for is_loud in loud[first:last + 1]:
    if not is_loud:
        run += 1
    elif run:
        gaps.append(run)
        run = 0
print(f"heard {(last - first + 1) / 1000:.3f} s of 6.850 s; gaps at the 4 joins (ms): {gaps or 'none'}")
PY
