#!/usr/bin/env bash
# Builds the benchmarks with optimisation into build-bench/ and runs the reader-link benchmark:
# frame parser throughput, and one command round trip over TCP loopback and a local socket
# beside a plain blocking socket ping-pong of the same bytes (the floor).
#   scripts/bench.sh [extra Google Benchmark options, e.g. --benchmark_repetitions=5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_TESTS=OFF
cmake --build "$build" -j"$(nproc)" --target bench_zatlink
"$build/bench/bench_zatlink" "$@"
