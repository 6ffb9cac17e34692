#!/usr/bin/env bash
# Writes the project's demo track as an MP3: make-demo-track.sh OUT.mp3 [PROGRAM]
# PROGRAM is the lumetra_demo_track program to use, by default that of the build folder of
# scripts/run.sh.
set -euo pipefail
out=$1
program=${2:-"$(dirname "$0")/../build/tools/lumetra_demo_track"}
wav=$(mktemp --suffix=.wav)
trap 'rm -f "$wav"' EXIT
"$program" "$wav"
lame --quiet -b 192 "$wav" "$out"
