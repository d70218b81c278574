#!/usr/bin/env bash
# Builds the benchmarks with optimisation into build-bench/ and runs them: the reader-link
# benchmark (frame parser throughput, and one command round trip over TCP loopback and a local
# socket beside a plain blocking socket ping-pong of the same bytes, the floor) and the firmware
# update benchmark (a whole 256 KiB image against the simulated boot loader), and the
# application's (Start All of 100 reader steps beside a bare loop of the same reader
# operations, start-up with 200 steps beside a bare window of 200 rows, memory over 20 runs)
# and the reflected power sweep step's beside a bare loop of its reader commands.
#   scripts/bench.sh [extra Google Benchmark options, e.g. --benchmark_repetitions=5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_TESTS=OFF
cmake --build "$build" -j"$(nproc)" --target bench_zatlink bench_zatupdate bench_sorvane bench_rfpsweep
"$build/bench/bench_zatlink" "$@"
"$build/bench/bench_zatupdate" "$@"
"$build/bench/bench_sorvane" "$@"
"$build/bench/bench_rfpsweep" "$@"
