#!/usr/bin/env bash
# From `playerctl -p lumetra next` to the next track heard, in milliseconds, and how much of it
# is playerctl's own run:
#   bench/controls/run.sh BUILD_DIR
# On a private Xvfb, PulseAudio server and session bus, a 440 Hz track plays followed by an
# 880 Hz one; the null sink's monitor is recorded around the request, and the first 10 ms in
# which the 880 Hz tone is heard is placed on the clock from the moment the recording stopped.
# Five rounds; the recording's own latency makes each figure a few milliseconds late at most.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${LUMETRA_BENCH_OWN_BUS:-}" ]; then
  LUMETRA_BENCH_OWN_BUS=1 exec dbus-run-session -- "$0" "$@" 2> >(grep -v 'fd limit' >&2)
fi
work=$(mktemp -d)
source "$root/scripts/services.sh"
LUMETRA_SERVICE_DIRS+=("$work")
start_xvfb 1000x1000
start_pulse
cd "$work"
sox -n -r 48000 -c 2 a.wav synth 60 sine 440 vol 0.3
sox -n -r 48000 -c 2 b.wav synth 60 sine 880 vol 0.3
now() { date +%s.%N; }
for round in 1 2 3 4 5; do
  "$build/sketch/lumetra" --no-osd a.wav b.wav >/dev/null 2>&1 &
  program=$!
  until playerctl -p lumetra status 2>/dev/null | grep -q Playing; do sleep 0.1; done
  parec --raw --format=s16le --rate=48000 --channels=1 --latency-msec=5 -d ci_null.monitor >rec.raw &
  recorder=$!
  sleep 1
  asked=$(now); playerctl -p lumetra next; answered=$(now)
  sleep 1.5
  stopped=$(now); kill "$recorder"; wait "$recorder" 2>/dev/null || true
  kill "$program"; wait "$program" 2>/dev/null || true
  python3 - "$asked" "$answered" "$stopped" <<'PY'
import struct, sys
asked, answered, stopped = map(float, sys.argv[1:])
data = open('rec.raw', 'rb').read()
n = len(data) // 2
samples = struct.unpack('<%dh' % n, data[:2 * n])
window = 480
for k in range(0, n - window, window):
    part = samples[k:k + window]
    crossings = sum(1 for i in range(1, window) if (part[i - 1] < 0) != (part[i] < 0))
    if crossings >= 14:  # 880 Hz crosses zero 17.6 times in 10 ms, 440 Hz 8.8 times
        heard = stopped - (n - k) / 48000.0
        print("next -> heard: %.0f ms (playerctl's own run: %.0f ms)" % ((heard - asked) * 1000, (answered - asked) * 1000))
        break
else:
    print("the next track was not heard")
PY
done
