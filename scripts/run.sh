#!/usr/bin/env bash
# Sets up, builds and starts the program against a simulated reader, with a demo graph.
#
#   bash scripts/run.sh        (as root on Debian 12)
#
# The simulated reader listens on 127.0.0.1 and serves a pseudo-terminal that is linked as a
# COM port (/dev/COM<n>); the demo graph in build/demo/ reaches it through both. Without a
# display the program runs on a virtual X server (Xvfb). When the program ends, the
# simulated reader is stopped and the COM link removed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

demo="$root/$build/demo"
mkdir -p "$demo/reports"

pids=()
com_link=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$com_link" ] && [ -L "$com_link" ]; then rm -f "$com_link"; fi
}
trap cleanup EXIT INT TERM

# The simulated reader: any free TCP port, a pty of its own, heartbeats as a reader sends.
sim_out="$demo/zatsim.out"
"$build/tools/zatsim" --tcp 0 --pty --heartbeat 250 >"$sim_out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q '^pty ' "$sim_out" 2>/dev/null && break
  sleep 0.1
done
tcp=$(sed -n 's/^tcp //p' "$sim_out")
pty=$(sed -n 's/^pty //p' "$sim_out")
if [ -z "$tcp" ] || [ -z "$pty" ]; then
  echo "The simulated reader did not start:" >&2
  cat "$sim_out" >&2
  exit 1
fi

# The first free COM name, linked to the pty ("COMn" opens /dev/COMn).
for n in $(seq 40 99); do
  if [ ! -e "/dev/COM$n" ] && [ ! -L "/dev/COM$n" ]; then
    com="COM$n"
    com_link="/dev/$com"
    ln -s "$pty" "$com_link"
    break
  fi
done
if [ -z "$com_link" ]; then
  echo "No free /dev/COMn name for the simulated reader." >&2
  exit 1
fi

# The demo graph: the base connection is the COM port; a connection change moves the last
# step to TCP. The report folder lies beside the graph.
cat >"$demo/demo.ini" <<INI
[Graph]
Tasks="Check Status Register,Test Reading,Change Reader Connection,Check Status Register"
ReportPath=reports
LongWaitTime=2500
ShortWaitTime=100
DetectSerialReplugAutomatically=false
ReaderInterface=0
ReaderPort=$com
ReaderAddress=$tcp
HardwarePowerControlEnabled=false

[ChangeReaderConnection_2]
ReaderInterface=1
ReaderPort=$com
ReaderAddress=$tcp
INI

echo "Simulated reader: $com ($pty) and TCP $tcp"
echo "Demo graph: $demo/demo.ini (Open it, then Start All); reports go to $demo/reports/"

if [ -z "${DISPLAY:-}" ]; then
  display=":$((90 + RANDOM % 9))"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  export DISPLAY="$display"
  echo "No display is set: the program runs on the virtual X server $DISPLAY (Xvfb)."
fi

# Its own home folder: the program's file dialog opens in the demo folder, and its settings
# cache stays there.
env -u XDG_CONFIG_HOME HOME="$demo" "$build/app/sorvane"
