#!/usr/bin/env bash
# Runs the built visualiser under a private 1000x1000 Xvfb for a few seconds, saves a
# screenshot of its window and prints the screenshot's path: screenshot.sh OUT.png [SECONDS [ARGS...]]
# (ARGS go to the visualiser, run in the current folder; LUMETRA_RUN_PROGRAM names another build of
# it). When the visualiser ends before then,
# no screenshot is taken and the script exits with its status.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$1
seconds=${2:-6}
shift $(($# < 2 ? $# : 2))
mkdir -p "$(dirname "$out")"
source "$repo/scripts/services.sh"
start_xvfb 1000x1000
"${LUMETRA_RUN_PROGRAM:-$repo/build/sketch/lumetra}" "$@" >&2 &  # its lines on standard error: standard output is the path
pid=$!
sleep "$seconds"
if ! kill -0 "$pid" 2>/dev/null; then
  status=0
  wait "$pid" || status=$?
  exit $status
fi
import -window root "$out"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "$out"
