#!/usr/bin/env bash
# box.sh PROGRAM [ARGS...]: a start-up that fails shows one error box under the program title and
# no main window; after the box is answered the program ends with exit status 1.
set -u
source "$(dirname "$0")/gui.sh"
need_display

start_program "$@"
id=$(wait_window '^SORNVAL TAVO OTA UPGRADE$') || die "no message box"
[ -z "$(xdotool search --name '^SORNVAL TAVO OTA UPGRADE v' 2>/dev/null)" ] || die "a main window was shown"
sleep 0.2
import -window root "$TAVO_BUILD/box-$(basename "$1" .exe).png"
# The box has the keyboard focus on its only button: Enter answers it.
xdotool key Return
wait_exit || die "still running after the box was answered"
[ "$prog_status" -eq 1 ] || die "exit status $prog_status, want 1"
echo "one box, exit status 1"
