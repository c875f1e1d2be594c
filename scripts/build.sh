#!/bin/sh
# Configures (once) and builds everything, native and cross, in build/.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVO_BUILD_DIR:-$top/build}
jobs=$(nproc 2>/dev/null || echo 2)
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G "Unix Makefiles" >/dev/null
cmake --build "$build" -j "$jobs"
