#!/usr/bin/env bash
# Starts the training program under Wine on the current display: the program's own window, with
# the Windows Bluetooth world behind it simulated, so that the whole preparation and update can be
# practised without a scanner. Builds it first (Windows build, mingw-w64).
#
#   bash scripts/training.sh [default|stall|hang] [--speed=N]
#
# The sample BIN to choose in step 5 lies next to the program: build/windows/src/win/
# TAVO_TRAINING_SAMPLE.bin (the open dialog starts in that folder).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  echo "training.sh: no display; on a machine without one: xvfb-run -a -s '-screen 0 1920x1080x24' bash scripts/training.sh" >&2
  exit 1
fi
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target tavo-ota-training
export TAVO_BUILD="$PWD/build/windows"
source scripts/wine-env.sh
wine_up || true  # a server already running for the prefix is fine
trap wine_down EXIT
cd "$TAVO_BUILD/src/win"
echo "training: SORNVAL_OTA_TRAINING.exe $*; sample BIN: $PWD/TAVO_TRAINING_SAMPLE.bin"
"$WINE" SORNVAL_OTA_TRAINING.exe "$@"
