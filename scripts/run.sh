#!/usr/bin/env bash
# Sets up, builds and starts the program against simulated peers, with a demo graph that holds
# every step type (scripts/demo.sh starts the peers and writes the graph).
#
#   bash scripts/run.sh        (as root on Debian 12)
#
# Without a display the program runs on a virtual X server (Xvfb). When the program ends, the
# peers are stopped and their COM links removed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
case $build in /*) ;; *) build="$root/$build" ;; esac
demo="$build/demo"

xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; true' EXIT
if [ -z "${DISPLAY:-}" ]; then
  display=":$((90 + RANDOM % 9))"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  export DISPLAY="$display"
  echo "No display is set: the program runs on the virtual X server $DISPLAY (Xvfb)."
fi

# Its own home folder: the program's file dialog opens in the demo folder, and its settings
# cache stays there.
BUILD_DIR="$build" DEMO_DIR="$demo" bash scripts/demo.sh \
  env -u XDG_CONFIG_HOME HOME="$demo" "$build/app/sorvane"
