#!/bin/sh
# Formatted output speed of the run-time library: a million numbers written
# through the formatted-output entries as compiled code calls them, and the
# same through the C library's fprintf. Builds what is missing, runs the
# Win32 benchmark under wine in a temporary directory and prints both times
# and their ratio.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVO_BUILD_DIR:-$top/build}
"$top/scripts/build.sh" >/dev/null
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="$build/win32/bin" DISPLAY=
work=$(mktemp -d)
"$top/scripts/wine-session.sh" start "$WINEPREFIX"
trap '"$top/scripts/wine-session.sh" stop "$WINEPREFIX"; rm -rf "$work"' EXIT
cd "$work"
wine "$build/win32/bin/io_bench.exe"
