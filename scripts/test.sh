#!/bin/sh
# The whole test suite: installs what is missing, builds, runs every test.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVO_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
