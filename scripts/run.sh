#!/usr/bin/env bash
# Installs what is missing, builds the visualiser and runs it in the folder this was called
# from, so that relative paths (music, --render OUT) mean what they mean there, and exits with
# its status. With no arguments it runs in the repository, whose data/fab.mp3 is the track played
# then; a demo track is made there when there is none (yours is never overwritten).
# Without a display, runs it under a private Xvfb for a few seconds and saves a screenshot (a
# --render needs no display); --help, --version and bad arguments are answered at once, without
# either.
# Arguments go to the visualiser (./scripts/run.sh --help lists them).
# LUMETRA_RUN_PROGRAM names a program already built to run instead (the tests' own build), and
# skips the installing and building.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
program=${LUMETRA_RUN_PROGRAM:-}
if [ -z "$program" ]; then
  "$repo/scripts/install-deps.sh"
  cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$repo/build" -j"$(nproc)" --target lumetra lumetra_demo_track >/dev/null
  program=$repo/build/sketch/lumetra
  if [ ! -e "$repo/data/fab.mp3" ]; then
    mkdir -p "$repo/data"
    "$repo/scripts/make-demo-track.sh" "$repo/data/fab.mp3"
    echo "No data/fab.mp3 found: made a one-minute demo track there (replace it with your own music)."
  fi
fi
export LUMETRA_RUN_PROGRAM=$program  # for screenshot.sh
if [ $# -eq 0 ]; then cd "$repo"; fi

# A render needs no screen: it draws without one, and answers help, version and bad arguments
# itself; nor does printing the playlist.
if [[ " $* " == *" --render"* || " $* " == *" --list"* ]]; then exec "$program" "$@"; fi

# Help, version and bad arguments: the program's own answer, and nothing else. --check prints
# nothing when the arguments are fine, so any output is the help or the version.
status=0
answer=$("$program" --check "$@") || status=$?
if [ $status -ne 0 ]; then exit $status; fi
if [ -n "$answer" ]; then
  printf '%s\n' "$answer"
  exit 0
fi

if [ -n "${DISPLAY:-}" ]; then exec "$program" "$@"; fi

echo "No DISPLAY: running the visualiser under Xvfb for a few seconds instead."
# Music named that is shorter than that leaves the window open at rest, so that there is a
# picture to take (without arguments the window stays open anyway).
keep=()
if [ $# -gt 0 ] && [[ " $* " != *" --listen"* ]]; then keep=(--keep-open); fi
shot=$("$repo/scripts/screenshot.sh" "$repo/out/lumetra.png" 6 "${keep[@]}" "$@") || exit $?
if [ -z "$shot" ]; then
  echo "run.sh: the visualiser ended before the screenshot could be taken" >&2
  exit 1
fi
echo "Screenshot: $shot"
