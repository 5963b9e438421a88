#!/usr/bin/env bash
# shows_window.sh SHOT COMMAND...: runs COMMAND (which starts a Windows program under Wine) on the
# current display, waits until the program's main window is shown and painted, keeps a screenshot
# in SHOT, then ends Wine and the command. Fails when no painted window comes. SHOWN_PREFIX names
# the Wine prefix the command runs in when it is not the build's own.
set -u
source "$(dirname "$0")/gui.sh"
need_display
shot=$1
shift
"$@" </dev/null >"$shot.log" 2>&1 &
prog_pid=$!
id=$(wait_window '^SORNVAL TAVO OTA UPGRADE v1\.1\.6$' 600) || die "no main window: $(tail -5 "$shot.log")"
wait_painted "$id" || die "the main window is not painted"
import -window root "$shot"
WINEPREFIX=${SHOWN_PREFIX:-$WINEPREFIX} "$WINESERVER" -k 2>/dev/null
wait_exit 100 || die "the command did not end with Wine"
echo "window shown: $*"
