#!/usr/bin/env bash
# Builds the ThreadSanitizer preset and runs the tests whose code runs on several threads: every
# test executable declared THREADED (ctest labels `threaded:<name>`). TAVO_TSAN_LABELS replaces
# the selection (a ctest -L regular expression over the labels).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
labels=${TAVO_TSAN_LABELS:-'^threaded:'}

echo "== threaded tests under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
ctest --preset tsan -j "$jobs" -L "$labels" --no-tests=error
