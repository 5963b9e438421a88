#!/usr/bin/env bash
# wine-test.sh PROGRAM ARGS...: how ctest runs a GoogleTest executable of the Windows build (its
# emulator; the plain programs run straight under Wine). Now and then Wine fails to start a
# process at all: CI saw one test end after 10 ms with a failure status and not one byte of
# output, where every run of the program prints GoogleTest's lines and a crash under Wine prints
# Wine's report. Such a run, and only such a run, is started again, twice at most, and says so;
# a program that ran and failed fails as before.
set -u
wine=${WINE:-/usr/lib/wine/wine64}
out=$(mktemp "${TMPDIR:-/tmp}/wine-test.XXXXXX") || exit 70
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
  start=$(date +%s%N)
  # One stream, as ctest keeps it: the program's standard error joins its output.
  "$wine" "$@" 2>&1 | tee "$out"
  rc=${PIPESTATUS[0]}
  if [ "$rc" -eq 0 ] || [ -s "$out" ] || [ "$attempt" -eq 3 ]; then
    exit "$rc"
  fi
  echo "wine-test: $(basename "$1") ended with status $rc after $((($(date +%s%N) - start) / 1000000)) ms" \
    "without a word; Wine did not start it: attempt $((attempt + 1)) of 3" >&2
done
