#!/bin/sh
# Compile speed of korvo against gfortran -O0 -c over the NIST Fortran 77
# validation suite: every program compiled to an object, one process per
# file, both compilers timed in the same run. Prints lines per second of
# each and the ratio.
#   bench/fcvs_compile.sh [suite-directory]
# Needs the native build (build/bin/korvo) and Debian's gfortran.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KORVO_BUILD_DIR:-$top/build}/bin
suite=${1:-${KORVO_FCVS_DIR:-$top/../shared/fcvs}}
[ -d "$suite" ] || { echo "no suite at $suite" >&2; exit 1; }
command -v gfortran >/dev/null || { echo "gfortran is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/korvo" "$work/gfortran"
cp "$suite"/*.FOR "$work/korvo/"
cp "$suite"/*.FOR "$work/gfortran/"
lines=$(cat "$suite"/*.FOR | wc -l)
files=$(ls "$suite"/*.FOR | wc -l)

now() { date +%s.%N; }

# Each compiler's failures are counted, not hidden: a compiler that stops
# early would otherwise look fast.
time_compiler() {
  dir=$1; shift
  failed=0
  start=$(now)
  for source in "$dir"/*.FOR; do
    "$@" "$source" >/dev/null 2>&1 || failed=$((failed + 1))
  done
  end=$(now)
  # CPU seconds of the compiler processes (user + system), apart from the
  # wall time, which a loaded machine stretches.
  times > "$dir/.times"
  cpu=$(tail -1 "$dir/.times" | awk '{ split($1, u, "m"); split($2, s, "m"); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }')
  echo "$start $end $failed $cpu"
}

set -- $(cd "$work/korvo" && time_compiler "$work/korvo" "$bin/korvo" /c)
korvo_seconds=$(awk "BEGIN { print $2 - $1 }"); korvo_failed=$3; korvo_cpu=$4
set -- $(cd "$work/gfortran" && time_compiler "$work/gfortran" gfortran -O0 -c -w -std=legacy)
gfortran_seconds=$(awk "BEGIN { print $2 - $1 }"); gfortran_failed=$3; gfortran_cpu=$4

printf 'suite: %d files, %d lines\n' "$files" "$lines"
printf 'korvo     %8.3f s  %10.0f lines/s  (%d files with errors)\n' \
  "$korvo_seconds" "$(awk "BEGIN { print $lines / $korvo_seconds }")" "$korvo_failed"
printf 'gfortran  %8.3f s  %10.0f lines/s  (%d files with errors)\n' \
  "$gfortran_seconds" "$(awk "BEGIN { print $lines / $gfortran_seconds }")" "$gfortran_failed"
printf 'korvo is %.1f times as fast (wall time)\n' "$(awk "BEGIN { print $gfortran_seconds / $korvo_seconds }")"
printf 'CPU seconds: korvo %.3f, gfortran %.3f; korvo is %.1f times as fast (CPU time)\n' \
  "$korvo_cpu" "$gfortran_cpu" "$(awk "BEGIN { print $gfortran_cpu / $korvo_cpu }")"
