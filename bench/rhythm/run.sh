#!/usr/bin/env bash
# Onsets and tempo of the rhythm analysis beside aubio's command-line tools (aubioonset and
# `aubio tempo`, run as separate programs for comparison only) on the same files:
#   bench/rhythm/run.sh BUILD_DIR [OUT_DIR]
# Installs aubio-tools (Debian) when missing: only this comparison uses it, so the project's
# dependencies do not include it. Needs sox and lame as the tests do. Files: the generated music of the
# tests at 90, 120 and 174 BPM (its onsets known, so both get an F-measure at +-50 ms), and
# recordings made here with sox and lame at known tempos, plus the demo track (120 BPM).
# Prints one table row per file; "cost" is the processor time the rhythm calls take per second
# of heard audio (read 60 times a second), in microseconds and in % of a core.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
out=${2:-$build/bench/rhythm/files}
tool=$build/bench/rhythm/bench_rhythm
if ! command -v aubioonset >/dev/null || ! command -v aubio >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends aubio-tools >/dev/null
fi
for program in sox lame; do
  command -v $program >/dev/null || { echo "bench/rhythm: $program is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$out"
cd "$out"

"$tool" music .
# Plucked strings at 100 BPM: a bar of four notes, twenty times.
if [ ! -f pluck-100.mp3 ]; then
  for note in E2 G2 A2 B2; do sox -n -r 44100 -c 2 "note-$note.wav" synth 0.6 pluck "$note" vol 0.6; done
  sox $(for i in $(seq 20); do echo note-E2.wav note-G2.wav note-A2.wav note-B2.wav; done) pluck-100.wav
  lame --quiet -V 2 pluck-100.wav pluck-100.mp3
fi
# Drums at 140 BPM: a swept-sine kick on each beat and a noise snare on beats 2 and 4.
if [ ! -f drums-140.mp3 ]; then
  beat=0.428571
  sox -n -r 44100 -c 2 kick.wav synth $beat sine 150:45 fade q 0.002 $beat 0.35 vol 0.8
  sox -n -r 44100 -c 2 snare.wav synth $beat whitenoise fade q 0.001 $beat 0.38 vol 0.3
  sox -m kick.wav snare.wav kicksnare.wav
  sox $(for i in $(seq 24); do echo kick.wav kicksnare.wav; done) drums-140.wav
  lame --quiet -b 192 drums-140.wav drums-140.mp3
fi
[ -f demo-120.mp3 ] || { "$build/tools/lumetra_demo_track" demo-120.wav && lame --quiet -b 192 demo-120.wav demo-120.mp3; }

printf '%-14s %6s | %8s %8s | %9s %9s | %s\n' file truth "F ours" "F aubio" "BPM ours" "BPM aubio" "cost ours"
row() {  # row FILE TRUE_BPM [TRUTH]
  local file=$1 bpm=$2 truth=${3:-} name=${1%.*}
  read -r tempo confidence micros < <("$tool" analyse "$PWD/$file" "$name.ours")
  aubioonset -i "$file" 2>/dev/null > "$name.aubio"
  local aubioTempo fOurs=- fAubio=-
  aubioTempo=$(aubio tempo "$file" 2>/dev/null | awk '{print $1}')
  if [ -n "$truth" ]; then
    fOurs=$("$tool" fmeasure "$truth" "$name.ours" | awk '{print $1}')
    fAubio=$("$tool" fmeasure "$truth" "$name.aubio" | awk '{print $1}')
  fi
  printf '%-14s %6s | %8s %8s | %9s %9s | %.0f us/s (%.3f %%)\n' "$file" "$bpm" "$fOurs" "$fAubio" \
    "$tempo" "$aubioTempo" "$micros" "$(awk "BEGIN {print $micros / 10000}")"
}
row gen-90.wav 90 gen-90.truth
row gen-120.wav 120 gen-120.truth
row gen-174.wav 174 gen-174.truth
row pluck-100.mp3 100
row drums-140.mp3 140
row demo-120.mp3 120
