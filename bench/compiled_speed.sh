#!/bin/sh
# The code korvo generates against gfortran's: the LINPACK benchmark
# (linpackd.f, double precision, n = 100), the double-precision Whetstone
# (whetstoned.f) and the Livermore loops (liverm.f, 24 kernels at three loop
# lengths), each built with korvo, korvo /optimise, and mingw-w64's gfortran
# -O0 and -O2, all run under wine in one run.
#   bench/compiled_speed.sh SOURCE_DIR [runs]
# SOURCE_DIR holds the three public sources (they are not ours to commit):
#   linpackd.f    netlib's linpackd, version 29.5.04 (as in github.com/czietz/linpack-atari)
#   whetstoned.f  netlib's whetstoned (as in github.com/rdup/netlib-benchmarks)
#   liverm.f      the Livermore loops, mf528 with a DTIME timer (as in github.com/plus7/microbench)
# A file that differs from the copy these figures were first taken with is
# used all the same, with a warning.
# Every build compiles the same text: tab-formatted lines are set in fixed
# form, LINPACK's VOLATILE statement (not Fortran 77) is made a comment, and
# the timer calls (SECOND, ETIME, DTIME) read bench/wall_timers.c's elapsed
# time. Each program's results must agree between the builds before any
# figure is printed; then the script prints each program's own figure
# (MFLOPS, KIPS; the best of [runs] runs, default 1) and the ratios of run
# time to gfortran -O2's. Where 32-bit code runs emulated the figures say
# little about a processor: the x87 instructions cost most of the time there.
# The programs run in the build's wine prefix, or in KORVO_BENCH_WINEPREFIX,
# so that a test run may go on beside.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVO_BUILD_DIR:-$top/build}
[ $# -ge 1 ] || { echo "usage: bench/compiled_speed.sh SOURCE_DIR [runs]" >&2; exit 2; }
sources=$(cd "$1" 2>/dev/null && pwd) || { echo "compiled_speed: no directory $1" >&2; exit 1; }
runs=${2:-1}
case $runs in '' | *[!0-9]* | 0) echo "compiled_speed: runs must be a positive number, not $runs" >&2; exit 2 ;; esac

programs="linpackd whetstoned liverm"
builds="korvo korvo_opt gfortran_O0 gfortran_O2"
expected_sha256() {
  case $1 in
    linpackd) echo 932e6ea137c27ce838f8380b8d6d4bf722df5af2734983cb62632aa3f6497780 ;;
    whetstoned) echo f37305131f579bf723938ab5a9959c7227b582808eb3cb503f07104fa9d5aad9 ;;
    liverm) echo 48ac6ae3167b56fff6dbec7e03f87a47466781a99774658ce195c715d96c5b63 ;;
  esac
}
for program in $programs; do
  [ -f "$sources/$program.f" ] || { echo "compiled_speed: $sources holds no $program.f" >&2; exit 1; }
  sum=$(sha256sum "$sources/$program.f" | cut -d' ' -f1)
  [ "$sum" = "$(expected_sha256 $program)" ] ||
    echo "compiled_speed: warning: $program.f is not the copy these figures were first taken with" >&2
done

command -v i686-w64-mingw32-gfortran >/dev/null 2>&1 || {
  echo "compiled_speed: installing gfortran-mingw-w64-i686" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gfortran-mingw-w64-i686 >/dev/null
}
"$top/scripts/build.sh" >/dev/null
work=$(mktemp -d)
export WINEPREFIX="${KORVO_BENCH_WINEPREFIX:-$build/wineprefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
"$top/scripts/wine-session.sh" start "$WINEPREFIX"
trap '"$top/scripts/wine-session.sh" stop "$WINEPREFIX"; rm -rf "$work"' EXIT
cd "$work"
# The run-time library beside the programs: a later rebuild cannot change
# what a run that is still going calls.
cp "$build/bin/brenlibc.dll" .
i686-w64-mingw32-gcc -O2 -c -o wall_timers.o "$top/bench/wall_timers.c"

adapt() {  # source: the text every build compiles
  awk '{
    line = $0
    if (match(line, /^[0-9 ]*\t/)) {   # label, tab, statement: statement from column 7
      label = substr(line, 1, RLENGTH - 1); gsub(/ /, "", label)
      line = sprintf("%-5s ", label) substr(line, RLENGTH + 1)
    }
    gsub(/\t/, " ", line)
    if (line !~ /^[cC*]/) {
      if (tolower(line) ~ /^      *volatile /) line = "C" substr(line, 2)
      gsub(/second\(\)/, "btimer()", line)
      gsub(/etime\(it\)/, "btimer()", line)
    }
    print line
  }' "$1"
}

fail() { echo "compiled_speed: $*" >&2; exit 1; }

for program in $programs; do
  adapt "$sources/$program.f" > "$program.f"
  for b in $builds; do
    case $b in
      korvo) "$build/bin/korvo" "$program.f" wall_timers.o > "$program.$b.build" 2>&1 ;;
      korvo_opt) "$build/bin/korvo" "$program.f" wall_timers.o /optimise > "$program.$b.build" 2>&1 ;;
      gfortran_O0) i686-w64-mingw32-gfortran -O0 -static -std=legacy -w -o "$program.exe" "$program.f" wall_timers.o > "$program.$b.build" 2>&1 ;;
      gfortran_O2) i686-w64-mingw32-gfortran -O2 -static -std=legacy -w -o "$program.exe" "$program.f" wall_timers.o > "$program.$b.build" 2>&1 ;;
    esac || fail "$b could not build $program: $(tail -3 "$program.$b.build")"
    mkdir -p "$b.$program"
    mv "$program.exe" "$b.$program/$program.exe"
    cp brenlibc.dll "$b.$program/"
  done
done

# One run of a build of a program, in its own directory (the Livermore loops
# write a file "output" there); the figure of each run goes to a file.
run() {  # build program number
  (cd "$1.$2" && timeout 3600 wine "./$2.exe" > "stdout.$3" 2> "stderr.$3" < /dev/null) ||
    fail "$2 built by $1 failed: $(tail -2 "$1.$2/stderr.$3" "$1.$2/stdout.$3")"
  [ "$2" != liverm ] || cp "$1.$2/output" "$1.$2/output.$3"
}

# The figures, each program's own: LINPACK's MFLOPS of its two timings of
# ten factorisations; the Whetstone's KIPS; the geometric mean of the 72
# Livermore kernel rates.
figure() {  # build program number
  case $2 in
    linpackd) awk '/leading dimension/ { block++; row = 0; next }
                   block && NF == 7 { row++; if (row == 4) { sum += $4; n++ } }
                   END { if (n == 2) printf "%.3f\n", sum / 2 }' "$1.$2/stdout.$3" ;;
    whetstoned) awk '/Whetstone KIPS/ { print $NF + 0 }' "$1.$2/stdout.$3" ;;
    liverm) awk '/GEOMETRIC MEAN/ { print $4 + 0; exit }' "$1.$2/output.$3" ;;
  esac
}

# What must agree between the builds before the figures mean anything.
results() {  # build program
  case $2 in
    linpackd)  # x(1) and x(n) as printed; the normalised residual below 10
      awk '/norm. resid/ { getline; sub(/\r$/, ""); print $4, $5, ($1 < 10 ? "residual-ok" : "RESIDUAL " $1) }' "$1.$2/stdout.1" ;;
    whetstoned)  # every module's results, without the times (columns 1-6)
      awk '{ sub(/\r$/, "") } /E[-+][0-9][0-9]$/ && !/KIPS/ { print substr($0, 7) }' "$1.$2/stdout.1" ;;
    liverm)  # every kernel's checksum
      awk '/KERNEL  FLOPS   MICROSEC/ { table = 1; getline; next }
           table && NF == 8 && $1 ~ /^[0-9]+$/ { print $1, $7 }
           table && NF < 3 { table = 0 }' "$1.$2/output.1" ;;
  esac
}

# Two builds' results agree word for word, except that the Livermore
# checksums may differ in their last digits: kernel 12's is a sum of
# differences, and the compilers round intermediate results apart.
same_results() {  # file1 file2
  awk -v tolerance="$([ "$program" = liverm ] && echo 1e-8 || echo 0)" '
    NR == FNR { line[FNR] = $0; lines = FNR; next }
    { n = split(line[FNR], a); m = split($0, b); if (n != m) exit 1
      for (i = 1; i <= n; i++) {
        if (a[i] == b[i]) continue
        if (tolerance == 0 || a[i] !~ /^[-+0-9.]+E[-+][0-9]+$/) exit 1
        d = a[i] - b[i]; if (d < 0) d = -d
        s = a[i] < 0 ? -a[i] : a[i]
        if (d > tolerance * s) exit 1
      }
      seen = FNR }
    END { exit !(seen == lines) }' "$1" "$2"
}

for program in $programs; do
  for n in $(seq "$runs"); do
    for b in $builds; do run "$b" "$program" "$n"; done
  done
  for b in $builds; do
    results "$b" "$program" > "$b.$program.results"
    [ -s "$b.$program.results" ] || fail "$program built by $b printed no results"
    same_results "korvo.$program.results" "$b.$program.results" ||
      fail "$program built by $b gives other results than built by korvo:
$(diff "korvo.$program.results" "$b.$program.results" | head -10)"
  done
done

echo "Figures (best of $runs run(s)); time ratios are run time over gfortran -O2's:"
[ ! -e /proc/sys/fs/binfmt_misc/korvo-i386 ] ||
  echo "(32-bit code ran emulated by qemu here: the figures say little about a processor)"
printf '%-10s %-8s %12s %12s %12s %12s\n' program figure korvo "korvo /opt" "gfortran -O0" "gfortran -O2"
for program in $programs; do
  for b in $builds; do
    best=0
    for n in $(seq "$runs"); do
      f=$(figure "$b" "$program" "$n")
      [ -n "$f" ] || fail "$program built by $b printed no figure"
      best=$(awk -v a="$best" -v b="$f" 'BEGIN { print (b > a ? b : a) }')
    done
    eval "best_$b=\$best"
  done
  case $program in linpackd) name=LINPACK unit=MFLOPS ;; whetstoned) name=Whetstone unit=KIPS ;; liverm) name=Livermore unit="MFLOPS gm" ;; esac
  awk -v p="$name" -v u="$unit" -v k="$best_korvo" -v o="$best_korvo_opt" -v g0="$best_gfortran_O0" -v g2="$best_gfortran_O2" 'BEGIN {
    printf "%-10s %-9s %11.1f %12.1f %12.1f %12.1f\n", p, u, k, o, g0, g2
    printf "%-10s %-9s %11.2f %12.2f %12.2f %12.2f   (/optimise %.2f times as fast)\n", "", "ratio", g2 / k, g2 / o, g2 / g0, 1, o / k
  }'
done
