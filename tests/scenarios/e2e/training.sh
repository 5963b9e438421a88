#!/usr/bin/env bash
# training.sh PROGRAM SAMPLE_BIN PEEK WATCH: the training program under Wine, driven through real
# input as an operator drives it (roads.sh): a whole update, a module that stops answering in the
# middle of the writes, a connection that hangs until the watchdog raises its alarm, a failing
# unpairing, and a link lost mid-update and resumed. On the stall and hang roads the operator tries
# to close the window while the update runs, which the program refuses; the progress bar's colours
# are checked against the palette at 0 % and 100 %, in both themes, and the OTA warning's look
# before, during and after the update. Screenshots of every step are kept in
# $TAVO_BUILD/e2e/training/<road>/, with the saved log and the program's output. TAVO_E2E_SPEED
# changes the pace of the simulated world (8 times real time), TAVO_E2E_RESUME_SPEED that of the
# link-lost road (4), TAVO_E2E_THEME=dark runs that road's update in the dark theme,
# TAVO_E2E_ROADS the roads run, TAVO_E2E_TRACE=1 traces the steps.
#
# TAVO_E2E_DPI=N runs the program in a Wine prefix of its own whose system DPI is N (Windows'
# display scale N/96), on the display given, which must be large enough for the layout at N; the
# screenshots then go to $TAVO_BUILD/e2e/training-dpiN/.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/roads.sh"
need_display
training_exe=$1
sample=$2
peek_exe=$3
watch_exe=$4
[ -f "$sample" ] || { echo "no sample BIN $sample"; exit 1; }
# The simulated world, and the program with it, runs this many times faster than real time: the
# Windows listing alone takes 21 s of it.
base_speed=${TAVO_E2E_SPEED:-8}
world_speed=$base_speed
# The link-lost road's pace: the update (the scanner back after 3 s, the reconnection, the rest of
# the writes and the restart: 14 s of the world's time) then lasts 3 to 4 s of real time.
resume_speed=${TAVO_E2E_RESUME_SPEED:-4}
road_theme=${TAVO_E2E_THEME:-light}
front=training
dpi=${TAVO_E2E_DPI:-}

start_road() {
  world_speed=${2:-$base_speed}
  start_main "$training_exe" "$1" --speed="$world_speed"
  [ -z "$dpi" ] || [ "$D" -eq "$dpi" ] || die "laid out for D $D, want $dpi (is the screen large enough?)"
}
end_road() { :; }

if [ -n "$dpi" ]; then
  source "$here/../../win/components/prefix.sh"
  own_prefix "wineprefix-e2e-dpi$dpi"
  HOME="$TAVO_BUILD" DISPLAY= "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >/dev/null 2>&1 || die "LogPixels not set"
  # The prefix is this test's own: Wine's theme stays off in it.
  wine_theme off
  front=training-dpi$dpi
else
  wine_up >/dev/null 2>&1
  wine_theme off
  trap 'wine_theme on' EXIT
fi
# shellcheck disable=SC2086
run_roads ${TAVO_E2E_ROADS:-update stall hang unpair-fails link-lost}
