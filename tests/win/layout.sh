#!/usr/bin/env bash
# layout.sh CHECK PROGRAM: the program's window holds every control of both pages as the control
# table places them, page 1 shown, with the start line first in the log; closed, the program
# ends with exit status 0. CHECK is the helper that looks at the window from outside.
set -u
source "$(dirname "$0")/gui.sh"
need_display
check=$1
shift

start_program "$@"
id=$(wait_window '^SORNVAL TAVO OTA UPGRADE v1\.1\.6$') || die "no main window"
# A picture of page 1 once painted: the window's background colour near its left edge.
shot="$TAVO_BUILD/layout-page1.png"
for _ in $(seq 1 30); do
  eval "$(xdotool getwindowgeometry --shell "$id")"
  import -window root "$shot"
  [ "$(pixel "$shot" $((X + 12)) $((Y + HEIGHT / 2)))" = EAEAEA ] && break
  sleep 0.1
done
"$WINE" "$check" | tr -d '\r'
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || die "the controls differ from the table"
close_main "$id" || die "still running after the close box was clicked"
[ "$prog_status" -eq 0 ] || die "exit status $prog_status, want 0"
echo "every control in place; closed, exit status 0"
