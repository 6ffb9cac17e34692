# Sourced by the test and run scripts: starts a private Xvfb display and a private PulseAudio
# server with a null sink, exports DISPLAY and PULSE_SERVER, and stops both on exit.
# Call start_xvfb and/or start_pulse after sourcing.

LUMETRA_SERVICE_PIDS=()
LUMETRA_SERVICE_DIRS=()

stop_services() {
  for pid in "${LUMETRA_SERVICE_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${LUMETRA_SERVICE_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  for dir in "${LUMETRA_SERVICE_DIRS[@]}"; do rm -rf "$dir"; done
}
trap stop_services EXIT

# A private X display of the given size (default 1280x1024), on a free display number.
start_xvfb() {
  local size=${1:-1280x1024}
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  LUMETRA_SERVICE_PIDS+=($!)
  local number
  read -r -t 20 number <"$fifo" || { echo "Xvfb did not start" >&2; rm -f "$fifo"; return 1; }
  rm -f "$fifo"
  export DISPLAY=":$number"
}

# A private PulseAudio server with a 48 kHz stereo null sink.
start_pulse() {
  local dir
  dir=$(mktemp -d)
  chmod 700 "$dir"
  LUMETRA_SERVICE_DIRS+=("$dir")
  XDG_RUNTIME_DIR=$dir HOME=$dir pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disallow-exit \
    --load="module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    --load="module-null-sink sink_name=ci_null rate=48000 channels=2 norewinds=1" \
    >"$dir/log" 2>&1 &
  LUMETRA_SERVICE_PIDS+=($!)
  export LUMETRA_PULSE_PID=$!
  export PULSE_SERVER="unix:$dir/native"
  for _ in $(seq 1 100); do
    if pactl info >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "PulseAudio did not start" >&2
  cat "$dir/log" >&2
  return 1
}
