#!/usr/bin/env bash
# Installs what is missing, builds the visualiser and runs it from this folder, which holds
# data/. Makes a demo track in data/fab.mp3 when there is none (yours is never overwritten).
# Without a display, runs it under a private Xvfb for a few seconds and saves a screenshot (a
# --render needs no display).
# Arguments go to the visualiser (./scripts/run.sh --help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target lumetra lumetra_demo_track >/dev/null

if [ ! -e data/fab.mp3 ]; then
  mkdir -p data
  ./scripts/make-demo-track.sh data/fab.mp3
  echo "No data/fab.mp3 found: made a one-minute demo track there (replace it with your own music)."
fi

# A render needs no screen: it draws without one.
if [[ " $* " == *" --render"* ]]; then
  exec ./build/sketch/lumetra "$@"
fi

if [ -z "${DISPLAY:-}" ]; then
  echo "No DISPLAY: running the visualiser under Xvfb for a few seconds instead."
  shot=$(./scripts/screenshot.sh out/lumetra.png 6 "$@")
  echo "Screenshot: $shot"
else
  exec ./build/sketch/lumetra "$@"
fi
