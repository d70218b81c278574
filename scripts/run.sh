#!/usr/bin/env bash
# Sets up, builds and starts the program against simulated peers, with a demo graph that holds
# every step type (scripts/demo.sh starts the peers and writes the graph).
#
#   bash scripts/run.sh        (as root on Debian 12)
#
# Without a display the program runs on a virtual X server (Xvfb); without a sound server a
# private PulseAudio daemon with a null sink plays the program's sounds. When the program ends,
# the peers, the daemon and the X server are stopped and the COM links removed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# Said before the build, not after it.
if [ "$(id -u)" != 0 ]; then
  echo "scripts/run.sh needs root: the demo links its ports as /dev/COMn; run it as root." >&2
  exit 1
fi

bash scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the demo needs: the program and its peers (scripts/test.sh builds everything).
cmake --build "$build" -j"${BUILD_JOBS:-$(nproc)}" --target demo
case $build in /*) ;; *) build="$root/$build" ;; esac
demo="$build/demo"

. scripts/xvfb.sh
xvfb=""
pulse=""
pulse_dir=""
runtime_dir=""
# Runs under set -e: no step may stop it early, whatever is gone already (Ctrl+C reaches the
# X server and the sound daemon as well).
stop_services() {
  stop_xvfb
  if [ -n "$pulse" ]; then
    kill "$pulse" 2>/dev/null || true
    wait "$pulse" 2>/dev/null || true
  fi
  [ -z "$pulse_dir" ] || rm -rf "$pulse_dir"
  [ -z "$runtime_dir" ] || rm -rf "$runtime_dir"
  true
}
trap stop_services EXIT
trap "exit 143" TERM
trap "exit 130" INT
trap "exit 129" HUP
if [ -z "${DISPLAY:-}" ]; then
  if ! start_xvfb; then
    echo "No display is set, and no virtual X server could be started for the program." >&2
    exit 1
  fi
  export DISPLAY="$xvfb_display"
  echo "No display is set: the program runs on the virtual X server $DISPLAY (Xvfb)."
fi

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  # A session without one (as root on a console): Qt wants a private folder for its files.
  runtime_dir=$(mktemp -d)
  export XDG_RUNTIME_DIR="$runtime_dir"
fi

if ! pactl info >/dev/null 2>&1; then
  # No sound server answers: a private one with a null sink, reached only through its socket,
  # so the program's sounds play and nothing tries to start a daemon of its own. Its clients
  # keep their cookie in the private folder too (the daemon asks for none): the first client
  # would otherwise write one into the home folder.
  pulse_dir=$(mktemp -d)
  mkdir -p "$pulse_dir/runtime" "$pulse_dir/state"
  printf 'autospawn = no\ncookie-file = %s/cookie\n' "$pulse_dir" >"$pulse_dir/client.conf"
  HOME="$pulse_dir" XDG_RUNTIME_DIR="$pulse_dir/runtime" XDG_CONFIG_HOME="$pulse_dir/config" \
    PULSE_RUNTIME_PATH="$pulse_dir/runtime/pulse" PULSE_STATE_PATH="$pulse_dir/state" \
    DBUS_SESSION_BUS_ADDRESS= \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=false --system=false \
    --log-target=stderr -L "module-null-sink sink_name=demo_null" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native" \
    >"$pulse_dir/daemon.log" 2>&1 &
  pulse=$!
  export PULSE_SERVER="unix:$pulse_dir/native" PULSE_CLIENTCONFIG="$pulse_dir/client.conf"
  for _ in $(seq 200); do
    pactl info >/dev/null 2>&1 && break
    kill -0 "$pulse" 2>/dev/null || break
    sleep 0.1
  done
  if pactl info >/dev/null 2>&1; then
    echo "No sound server runs: the program plays its sounds into a private null sink (PulseAudio)."
  else
    echo "No sound server could be started; the program runs without sound:" >&2
    cat "$pulse_dir/daemon.log" >&2
  fi
fi

# Its own home folder: the program's file dialog opens in the demo folder, and its settings
# cache stays there.
BUILD_DIR="$build" DEMO_DIR="$demo" bash scripts/demo.sh \
  env -u XDG_CONFIG_HOME HOME="$demo" "$build/app/sorvane"
