#!/usr/bin/env bash
# Runs the built visualiser under a private 1000x1000 Xvfb for a few seconds, saves a
# screenshot of its window and prints the screenshot's path: screenshot.sh OUT.png [SECONDS [ARGS...]]
# (ARGS go to the visualiser).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1
seconds=${2:-6}
shift $(($# < 2 ? $# : 2))
mkdir -p "$(dirname "$out")"
source scripts/services.sh
start_xvfb 1000x1000
./build/sketch/lumetra "$@" >&2 &  # its lines on standard error: standard output is the path
pid=$!
sleep "$seconds"
import -window root "$out"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "$out"
