#!/usr/bin/env bash
# The program's window under Wine through one update of the simulated world in real time, verbose
# and plain: how long each update took to its last box, the longest a message sent to the window
# every 50 ms waited for its answer, the longest gap between two of its timer ticks, and the ratio
# verbose / plain. Builds the Windows tree first (mingw-w64); runs on a virtual screen of its own.
#
#   bash bench/window.sh [--size BYTES] [--speed N]     (default: a 256 KiB image at the world's pace)
#
# TAVO_WINDOW_PROBE=PATH runs another build of tavo-window-probe.exe (tests/win/window_probe.cpp).
# Not part of any test run: it takes about a minute of real time.
set -euo pipefail
cd "$(dirname "$0")/.."
export TAVO_BUILD="$PWD/build/windows"
probe=${TAVO_WINDOW_PROBE:-$TAVO_BUILD/tests/win/tavo-window-probe.exe}
if [ -z "${TAVO_WINDOW_PROBE:-}" ]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j 6 --target tavo-window-probe >/dev/null
fi
source scripts/wine-env.sh
wine_up || true
trap wine_down EXIT

run() {
  xvfb-run -a -s "-screen 0 1920x1080x24" "$WINE" "$probe" "$@" 2>/dev/null | tr -d '\r' | grep ' update '
}
plain=$(run "$@")
verbose=$(run --verbose "$@")
echo "$plain"
echo "$verbose"
seconds() { sed -n 's/.* update \([0-9.]*\) s,.*/\1/p' <<<"$1"; }
gap() { sed -n 's/.*longest unanswered probe \([0-9]*\) ms.*/\1/p' <<<"$1"; }
awk -v p="$(seconds "$plain")" -v v="$(seconds "$verbose")" -v gp="$(gap "$plain")" -v gv="$(gap "$verbose")" 'BEGIN {
  printf "window under Wine: longest unanswered probe %d ms verbose (%d ms plain); " \
         "verbose / plain %.3f x (%.2f s / %.2f s)\n", gv, gp, v / p, v, p }'
