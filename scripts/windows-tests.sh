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
if [ -n "${DISPLAY:-}" ]; then
  ctest --preset windows -j 4 "$@"
else
  xvfb-run -a -s "-screen 0 1920x1080x24" ctest --preset windows -j 4 "$@"
fi
