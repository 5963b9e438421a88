#!/usr/bin/env bash
# Builds the ThreadSanitizer preset and runs the tests whose code runs on several threads: every
# test executable declared THREADED (ctest labels `threaded:<name>`). TAVO_TSAN_LABELS replaces
# the selection (a ctest -L regular expression over the labels).
#   bash scripts/tsan.sh [build|test]    only the build, or only the run of a tree built before
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
labels=${TAVO_TSAN_LABELS:-'^threaded:'}
step=${1:-all}

if [ "$step" != test ]; then
  echo "== threaded tests under ThreadSanitizer: the build"
  cmake --preset tsan >/dev/null
  # Only what the selected tests run: a ThreadSanitizer build of everything else would never run.
  if [ -z "${TAVO_TSAN_LABELS:-}" ]; then
    cmake --build --preset tsan -j "$jobs" --target tavo_threaded_tests
  else
    cmake --build --preset tsan -j "$jobs"
  fi
fi
[ "$step" = build ] && exit 0
echo "== threaded tests under ThreadSanitizer"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
ctest --preset tsan -j "$jobs" -L "$labels" --no-tests=error
