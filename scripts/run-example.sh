#!/bin/sh
# The main job: builds what is missing, then compiles, links and runs the
# bundled example examples/hello.for with korvo (load and go, under wine).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVO_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" >/dev/null

if [ ! -x "$build/bin/korvo" ]; then
  echo "run-example: the compiler korvo is not yet built; nothing to run yet." >&2
  exit 1
fi

# The run uses the build's own wine prefix and finds brenlibc.dll beside klink.
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="$build/bin"
"$top/scripts/wine-session.sh" start "$WINEPREFIX"
trap '"$top/scripts/wine-session.sh" stop "$WINEPREFIX"' EXIT
work="$build/example"
mkdir -p "$work"
cp "$top/examples/hello.for" "$work/"
cd "$work"
"$build/bin/korvo" hello.for /lgo
