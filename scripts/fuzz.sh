#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the address and undefined-behaviour sanitizers
# into build-fuzz/ and runs one of them for a fixed time: the reader link's (the ZAT frame
# parser and the tag-event parser), with FUZZ_TARGET=graphfile the graph-file reading, or with
# FUZZ_TARGET=settingscheck the settings check against the framework's own reading of a file.
#   scripts/fuzz.sh [seconds]      default 600; FUZZ_JOBS parallel jobs (default 1)
# New inputs collect in build-fuzz/corpus/ (build-fuzz/graphcorpus/, build-fuzz/settingscorpus/);
# the seed corpus tests/fuzz/corpus/ (tests/fuzz/graphcorpus/, tests/fuzz/settingscorpus/) stays
# as it is;
# a crash leaves its input as build-fuzz/crash-* and ends the run with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-600}
jobs=${FUZZ_JOBS:-1}
build=${FUZZ_BUILD_DIR:-build-fuzz}
cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" -j"$(nproc)"
target=${FUZZ_TARGET:-zatframes}
case "$target" in
  zatframes) corpus=corpus ;;
  graphfile) corpus=graphcorpus ;;
  settingscheck) corpus=settingscorpus ;;
  *) echo "FUZZ_TARGET is zatframes, graphfile or settingscheck" >&2; exit 2 ;;
esac
mkdir -p "$build/$corpus"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=detect_leaks=1
# libFuzzer writes its job logs and crash files into the working folder.
cd "$build"
args=(-max_total_time="$seconds" -timeout=5 -max_len=1024 -print_final_stats=1)
if [ "$jobs" -gt 1 ]; then
  args+=(-jobs="$jobs" -workers="$jobs")
fi
if [ "$target" = graphfile ]; then
  args=(-max_total_time="$seconds" -timeout=5 -max_len=8192 -print_final_stats=1 "${args[@]:4}")
fi
"./fuzz_$target" "${args[@]}" "$corpus" "$root/tests/fuzz/$corpus"
if [ "$jobs" -gt 1 ]; then
  # Each job's totals, and whether any of them stopped on a finding.
  grep -h "stat::number_of_executed_units" fuzz-*.log || true
  ! grep -l "ERROR: \|runtime error\|deadly signal" fuzz-*.log
fi
