#!/usr/bin/env bash
# Builds the libFuzzer targets of the reader link with clang, address and undefined-behaviour
# sanitizers into build-fuzz/ and runs the frame and tag-event fuzzer for a fixed time.
#   scripts/fuzz.sh [seconds]      (default 600; FUZZ_JOBS parallel jobs, default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
build=${FUZZ_BUILD_DIR:-build-fuzz}
cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
cmake --build "$build" -j"$(nproc)"
# New inputs go into the build folder; the seed corpus in the tree stays as it is.
mkdir -p "$build/corpus"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=detect_leaks=1
jobs=${FUZZ_JOBS:-1}
if [ "$jobs" -gt 1 ]; then
  "$build/fuzz_zatframes" -max_total_time="$seconds" -timeout=5 -print_final_stats=1 \
    -jobs="$jobs" -workers="$jobs" "$build/corpus" tests/fuzz/corpus
else
  "$build/fuzz_zatframes" -max_total_time="$seconds" -timeout=5 -print_final_stats=1 \
    "$build/corpus" tests/fuzz/corpus
fi
