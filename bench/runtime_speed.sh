#!/bin/sh
# The run-time library against gfortran's: each case is one Fortran program,
# built by korvo and by i686-w64-mingw32-gfortran -O2, both run under wine in
# one run. A case's time is its program's run time less that of the same
# program with an empty loop body, so that wine's start-up drops out.
#   bench/runtime_speed.sh [count]      (default 1000000 calls or values)
# Prints, per case, korvo's and gfortran's time in nanoseconds per call (or
# per value written) and their ratio; the output cases also compare the
# files that both programs wrote where the format fixes the text.
# Where 32-bit code runs emulated the figures say little about a processor.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVO_BUILD_DIR:-$top/build}
count=${1:-1000000}
command -v i686-w64-mingw32-gfortran >/dev/null 2>&1 || {
  echo "runtime_speed: installing gfortran-mingw-w64-i686" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gfortran-mingw-w64-i686 >/dev/null
}
"$top/scripts/build.sh" >/dev/null
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
export WINEPATH="$build/bin"
work=$(mktemp -d)
"$top/scripts/wine-session.sh" start "$WINEPREFIX"
trap '"$top/scripts/wine-session.sh" stop "$WINEPREFIX"; rm -rf "$work"' EXIT
cd "$work"

# A program whose loop runs BODY count times; X and D vary a little each
# time so that no result can be kept from one pass to the next. Their steps
# are no binary fractions, so that no value written lies exactly half-way
# between two decimals: how such a tie is rounded is the library's choice
# (korvo's rounds away from zero, gfortran's to even).
program() {  # name declarations body
  cat > "$1.f" <<EOF
      PROGRAM BENCH
      INTEGER I, N
      REAL X, R
      DOUBLE PRECISION D, S
      $2
      N = $count
      S = 0
      R = 0
      OPEN (10, FILE='$1.txt')
      DO 10 I = 1, N
        X = 0.5 + I * 1.1E-7
        D = 0.5D0 + I * 1.1D-7
        $3
10    CONTINUE
      CLOSE (10)
      IF (S + R .EQ. -1) PRINT *, S, R
      END
EOF
}

seconds() {  # program: its run time under wine
  start=$(date +%s.%N)
  wine "./$1" >"$1.log" 2>&1 </dev/null || { echo "runtime_speed: $1 failed: $(tail -1 "$1.log")" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

run_case() {  # name declarations body
  program "$1" "$2" "$3"
  program "$1_empty" "$2" "CONTINUE"
  for p in "$1" "$1_empty"; do
    "$build/bin/korvo" "$p.f" >/dev/null 2>&1 || { echo "korvo could not build $p" >&2; exit 1; }
    mv "$p.exe" "$p.korvo.exe"
    i686-w64-mingw32-gfortran -O2 -static -std=legacy -o "$p.gfortran.exe" "$p.f"
  done
  # Each time on its own line, so that a program that fails ends the run.
  full=$(seconds "$1.korvo.exe")
  empty=$(seconds "$1_empty.korvo.exe")
  korvo_time=$(awk -v a="$full" -v b="$empty" 'BEGIN { print a - b }')
  [ ! -f "$1.txt" ] || mv "$1.txt" "$1.korvo.txt"
  full=$(seconds "$1.gfortran.exe")
  empty=$(seconds "$1_empty.gfortran.exe")
  gfortran_time=$(awk -v a="$full" -v b="$empty" 'BEGIN { print a - b }')
  same=""
  if [ "${1#write_}" != "$1" ]; then
    if cmp -s "$1.korvo.txt" "$1.txt"; then same="same file"; else same="FILES DIFFER"; fi
  fi
  awk -v name="$1" -v k="$korvo_time" -v g="$gfortran_time" -v n="$count" -v same="$same" \
    'BEGIN { printf "%-22s %10.1f %10.1f %8.2f  %s\n", name, k * 1e9 / n, g * 1e9 / n, (g > 0 ? k / g : 0), same }'
}

printf '%-22s %10s %10s %8s\n' case "korvo ns" "gfortran" ratio
for f in EXP LOG LOG10 SIN COS TAN ASIN ACOS ATAN SINH COSH TANH; do
  run_case "d$(echo $f | tr A-Z a-z)" "" "S = S + $f(D)"
  run_case "r$(echo $f | tr A-Z a-z)" "" "R = R + $f(X)"
done
run_case datan2 "" "S = S + ATAN2(D, 1.5D0)"
run_case dpower "" "S = S + D ** 1.7D0"
run_case cexp "COMPLEX C" "C = EXP(CMPLX(X, X))
        R = R + REAL(C)"
run_case write_i10 "" "WRITE (10, '(I10)') I"
run_case write_f14_6 "" "WRITE (10, '(F14.6)') D"
run_case write_e15_7 "" "WRITE (10, '(E15.7)') D"
run_case list_output "" "WRITE (10, *) D"
