#!/usr/bin/env bash
# Runs one Windows test program under Wine, for ctest (the toolchains name it
# as their emulator). Run it inside scripts/with-wine.sh.
#
# Under Wine 8, glibc's loader now and then aborts a process on its way out,
# after the Windows program has ended and its exit code has gone to Wine:
#   Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion ... failed!
# The Unix exit status is then 127 whatever the program returned. A GoogleTest
# program has by then printed how it ended, and that is taken instead; any other
# end, or a summary that is missing or names a failure, stays a failure.
# (WINE_RUN_WINE names another Wine; the script's test gives a stand-in.)
# WINE_RUN_STDERR names, for the program, the file that keeps its standard
# error and that of every program it starts.
set -uo pipefail

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# The programs the test starts inherit this standard error: a test reads what
# Wine reports of them there (tests/support/event_log.h).
export WINE_RUN_STDERR=$err
"${WINE_RUN_WINE:-/usr/lib/wine/wine64}" "$@" 2>"$err" | tee "$out"
status=${PIPESTATUS[0]}
cat "$err" >&2

if [ "$status" = 127 ] && grep -q '^Inconsistency detected by ld\.so: dl-fini\.c' "$err"; then
  listing=false
  for arg; do [ "$arg" = --gtest_list_tests ] && listing=true; done
  if { $listing && [ -s "$out" ]; } ||
    { grep -q '^\[  PASSED  \]' "$out" && ! grep -q '^\[  FAILED  \]' "$out"; }; then
    echo "wine-run: Wine's loader aborted after the program had ended; its own report above says it passed" >&2
    status=0
  fi
fi
exit "$status"
