#!/usr/bin/env bash
# Capture latency on a private PulseAudio server with a null sink: bench/capture/run.sh BUILD_DIR
# Env: BENCH_ROUNDS (default 20).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
source "$root/scripts/services.sh"
start_pulse >&2
"$build/bench/capture/bench_capture" "${BENCH_ROUNDS:-20}"
