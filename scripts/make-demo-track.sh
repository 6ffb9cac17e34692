#!/usr/bin/env bash
# Writes the project's demo track as an MP3: make-demo-track.sh OUT.mp3
# Expects the build folder of scripts/run.sh (the lumetra_demo_track program).
set -euo pipefail
out=$1
wav=$(mktemp --suffix=.wav)
trap 'rm -f "$wav"' EXIT
"$(dirname "$0")/../build/tools/lumetra_demo_track" "$wav"
lame --quiet -b 192 "$wav" "$out"
