#!/usr/bin/env bash
# run.sh [SCENARIO] [--speed=N]: the program that ships, on a display, over the simulated world's
# components, for a person to drive and watch: the components installed into the end-to-end
# tests' own prefix (setup.sh), SORNVAL_OTA.exe started with the stand-in cfgmgr32 taken, and,
# once its window is closed, the components' report (what it activated through combase, what it
# left behind). SCENARIO as for setup.sh (default: the standard world); the world runs in real
# time, as the program's own clock does. Build first: cmake --preset windows && cmake --build
# --preset windows.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
: "${TAVO_BUILD:=$(cd "$here/../../.." && pwd)/build/windows}"
export TAVO_BUILD
source "$here/prefix.sh"
[ -n "${DISPLAY:-}" ] || { echo "run.sh: no DISPLAY" >&2; exit 2; }
components="$TAVO_BUILD/tests/win/components"
program="$TAVO_BUILD/src/win/SORNVAL_OTA.exe"
for f in "$components/tavo_world.dll" "$components/cfgmgr32.dll" "$program"; do
  [ -f "$f" ] || { echo "run.sh: $f is not built" >&2; exit 2; }
done
own_prefix wineprefix-e2e
wine_theme off
report="$TAVO_BUILD/e2e/by-hand/world.txt"
mkdir -p "$(dirname "$report")"
rm -f "$report"
bash "$here/setup.sh" "$components/tavo_world.dll" "$components/cfgmgr32.dll" "$@" --report="$report"
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;cfgmgr32=n,b" "$WINE" "$program" || echo "exit status $?"
for _ in $(seq 1 50); do [ -s "$report" ] && break; sleep 0.1; done
echo "--- the components' report ($report):"
cat "$report" 2>/dev/null || echo "(none)"
