#!/usr/bin/env bash
# Builds the benchmarks with optimisation into build-bench/ and runs them: the reader-link
# benchmark (frame parser throughput, and one command round trip over TCP loopback and a local
# socket beside a plain blocking socket ping-pong of the same bytes, the floor) and the firmware
# update benchmark (a whole 256 KiB image against the simulated boot loader), and the
# application's (Start All of status-register steps over a paced 115200 baud line and over
# TCP, each beside a bare loop of the same reader operations, in alternated rounds; start-up
# with 200 steps beside a bare window of 200 rows, memory over 20 runs), and the reflected
# power sweep step's beside a bare loop of its reader commands.
#
# Two cases of the application's run in processes of their own: the long shift, whose memory
# growth the heap of earlier cases would hide, and Start All over the paced line once more on
# a virtual X server (Xvfb, when installed), which counts the X server's CPU time beside the
# program's. Start All over the paced line itself measures in three processes of its own
# (SORVANE_BENCH_PROCESSES sets another number).
#   scripts/bench.sh [extra Google Benchmark options, e.g. --benchmark_repetitions=5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_TESTS=OFF
cmake --build "$build" -j"${BENCH_JOBS:-4}" --target bench_zatlink bench_zatupdate bench_sorvane bench_rfpsweep

echo "Load before the benchmarks: $(uptime)"
"$build/bench/bench_zatlink" "$@"
"$build/bench/bench_zatupdate" "$@"
"$build/bench/bench_sorvane" --benchmark_filter=-LongShift "$@"
"$build/bench/bench_sorvane" --benchmark_filter=LongShift "$@"

if command -v Xvfb >/dev/null; then
  . scripts/xvfb.sh
  xvfb=""
  trap stop_xvfb EXIT
  if start_xvfb; then
    echo "Start All over the paced line on the virtual X server $xvfb_display (Xvfb, pid $xvfb)"
    DISPLAY="$xvfb_display" QT_QPA_PLATFORM=xcb SORVANE_BENCH_XSERVER_PID="$xvfb" \
      "$build/bench/bench_sorvane" --benchmark_filter=PacedLine "$@"
    stop_xvfb
  else
    echo "The virtual X server (Xvfb) did not start: the case on it is left out." >&2
  fi
else
  echo "No Xvfb: Start All on an X server is left out." >&2
fi
"$build/bench/bench_rfpsweep" "$@"
echo "Load after the benchmarks: $(uptime)"
