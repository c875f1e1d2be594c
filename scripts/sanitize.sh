#!/bin/sh
# The native programs and tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer in their own build directory, then the native
# tests and the compiles of the validation suite run under them. Any report
# ends the program that made it, and so fails this script.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVO_SANITIZE_BUILD_DIR:-$top/build-sanitize}
jobs=$(nproc 2>/dev/null || echo 2)
"$top/scripts/install-deps.sh"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G "Unix Makefiles" -DKORVO_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"

# Leaks are not reported: the compiler's storage pools live as long as the
# process by design, and the tests leave them so.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:exitcode=99
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=98
export ASAN_OPTIONS UBSAN_OPTIONS

# The tests that run programs under wine are left to the ordinary suite,
# and so is the test of the fault trap, which a sanitized build leaves to
# the sanitizer.
wine_tests='*UnderWine*:*Win32Build*:ProgramControl.FaultTrapRunsTheGivenRoutine'
for tests in platform_tests compiler_tests korvo_tests io_statement_tests klink_tests make_tests \
             blkgen_tests seq2da_tests monitor_tests; do
  echo "sanitize: $tests"
  "$build/bin/$tests" --gtest_brief=1 --gtest_filter="-$wine_tests"
done

fcvs=$(sed -n 's/^KORVO_FCVS_DIR:PATH=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for source in "$fcvs"/*.FOR; do
  # A compilation may fail (status 1); a sanitizer's report (98, 99) or a
  # crash may not.
  status=0
  (cd "$work" && "$build/bin/korvo" "$source" /c /explist >/dev/null 2>"$work/report") || status=$?
  if [ "$status" -gt 1 ]; then
    echo "sanitize: korvo $(basename "$source") ended with status $status"
    cat "$work/report"
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "sanitize: the validation suite compiles cleanly"
exit "$failed"
