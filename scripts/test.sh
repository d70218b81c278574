#!/usr/bin/env bash
# Set-up, configure, build and run every test; then build and run them all once more under
# AddressSanitizer and UndefinedBehaviorSanitizer (clang, build-asan/); then a syntax check
# of the Windows-only files with a Windows-target compiler.
#   SKIP_SANITIZERS=1 leaves out the second run; BUILD_DIR and ASAN_BUILD_DIR move the builds;
#   BUILD_JOBS=N builds and tests with N jobs instead of one per core.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${BUILD_JOBS:-$(nproc)}
stamp() { echo "== $(date +%T) $*"; }

build=${BUILD_DIR:-build}
stamp "build ($build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$jobs"
stamp "tests ($build)"
(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 300)

if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
    # Only what the tests need: no benchmarks. Undefined behaviour stops the test at once;
    # the only leaks let pass are those of Qt's offscreen platform plugin and fontconfig's.
    asan=${ASAN_BUILD_DIR:-build-asan}
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    stamp "build ($asan)"
    cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DSORVANE_BUILD_BENCH=OFF
    cmake --build "$asan" -j"$jobs"
    stamp "tests ($asan)"
    supp=$(pwd)/scripts/lsan-suppressions.txt
    (cd "$asan" \
        && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
           LSAN_OPTIONS=suppressions=$supp:print_suppressions=0 \
           UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
           ctest --output-on-failure -j"$jobs" --timeout 600)
fi

# The Windows-only files compile nowhere here: a Windows-target compiler checks their syntax
# against the installed Qt headers.
stamp "Windows syntax check"
qt=/usr/include/x86_64-linux-gnu/qt5
for src in readerlib/link/win_*.cpp; do
    x86_64-w64-mingw32-g++-posix -fsyntax-only -std=c++17 -Wall -Wextra -Wno-attributes \
        -DQT_CORE_LIB -I"$qt" -I"$qt/QtCore" -I"$qt/QtGui" -I"$qt/QtNetwork" \
        -I"$qt/QtSerialPort" -Ireaderlib/link -Ireaderlib/readers "$src"
done
stamp "done"
