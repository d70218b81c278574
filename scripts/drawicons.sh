#!/bin/sh
# Draws the program's icons into resources/ (run after changing tools/icongen; commit the PNGs).
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target icongen
build/tools/icongen/icongen resources
