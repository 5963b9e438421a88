#!/usr/bin/env bash
# The Windows build's tests under Wine, as scripts/test.sh runs them: the Wine server started with
# the build's prefix for the run and ended after it, and a virtual display for the tests that open
# windows when there is none. Build first: cmake --preset windows && cmake --build --preset windows.
# Arguments go to ctest (for example -R e2e_shipped).
set -euo pipefail
cd "$(dirname "$0")/.."
export TAVO_BUILD="$PWD/build/windows"
source scripts/wine-env.sh
wine_up
trap wine_down EXIT
status=0
if [ -n "${DISPLAY:-}" ]; then
  ctest --preset windows -j 4 "$@" || status=$?
else
  xvfb-run -a -s "-screen 0 1920x1080x24" ctest --preset windows -j 4 "$@" || status=$?
fi
# How long each end-to-end road took (the longest tests, and the ones that wait in real time).
awk '/^[0-9]+\/[0-9]+ Testing: / { test = $3 } /^\[[0-9:.]+\] road [a-z-]+: [0-9]+ s$/ { print test ": " $0 }' \
  "$TAVO_BUILD/Testing/Temporary/LastTest.log" 2>/dev/null || true
exit "$status"
