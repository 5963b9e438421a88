#!/usr/bin/env bash
# training.sh PROGRAM SAMPLE_BIN PEEK: the training program under Wine, driven through real input
# as an operator drives it, on three roads (roads.sh): a whole update, a module that stops
# answering in the middle of the writes, and a connection that hangs until the watchdog raises its
# alarm. On the last two roads the operator tries to close the window while the update runs,
# which the program refuses (the whole update of the first road is over within a second of real
# time); the progress bar's colours are checked against the palette at 0 % and 100 %, in both
# themes. Screenshots of every step are kept in $TAVO_BUILD/e2e/training/<road>/, with the saved
# log and the program's output. TAVO_E2E_SPEED changes the pace of the simulated world (8 times
# real time), TAVO_E2E_ROADS the roads run, TAVO_E2E_TRACE=1 traces the steps.
set -u
source "$(dirname "$0")/roads.sh"
need_display
training_exe=$1
sample=$2
peek_exe=$3
[ -f "$sample" ] || { echo "no sample BIN $sample"; exit 1; }
# The simulated world, and the program with it, runs this many times faster than real time: the
# Windows listing alone takes 21 s of it.
world_speed=${TAVO_E2E_SPEED:-8}
front=training

start_road() { start_main "$training_exe" "$1" --speed="$world_speed"; }
end_road() { :; }

wine_up >/dev/null 2>&1
wine_theme off
trap 'wine_theme on' EXIT
# shellcheck disable=SC2086
run_roads ${TAVO_E2E_ROADS:-update stall hang unpair-fails link-lost}
