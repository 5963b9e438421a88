#!/usr/bin/env bash
# save.sh PROGRAM: "Сохранить журнал" on page 1 opens the save dialog with its title, and the log
# saved through it is UTF-8 with a byte-order mark, CR LF line ends and the start line first.
set -u
source "$(dirname "$0")/gui.sh"
need_display

out="$TAVO_BUILD/saved-log-$$.txt"
rm -f "$out"
start_program "$@"
id=$(wait_window '^SORNVAL TAVO OTA UPGRADE v1\.1\.6$') || die "no main window"
answer_listing_box || die "no box from the first device listing"
eval "$(xdotool getwindowgeometry --shell "$id")"
# The button's centre, at D 96, in the client area that Wine's frame puts at (+3, +22).
xdotool mousemove $((X + 3 + 638 + 107)) $((Y + 22 + 658 + 14)) click 1
dialog=$(wait_window '^Сохранить диагностический журнал$') || die "no save dialog"
sleep 0.5
# The file name field has the focus with the default name selected: type over it.
xdotool type --delay 5 "Z:$(echo "$out" | tr / '\\')"
xdotool key Return
for _ in $(seq 1 50); do [ -s "$out" ] && break; sleep 0.1; done
[ -s "$out" ] || die "nothing saved to $out"
sleep 0.2

[ "$(head -c 3 "$out" | od -An -tx1 | tr -d ' ')" = efbbbf ] || die "no byte-order mark"
first=$(head -1 "$out" | tail -c +4)
case "$first" in
  [0-2][0-9]:[0-5][0-9]:[0-5][0-9]"  SORNVAL TAVO OTA UPGRADE v1.1.6. Подготовка: сопряжение → SX32 → SX0F → удаление связи → SX00 → BLE."$'\r') ;;
  *) die "first line: $first" ;;
esac
[ "$(tail -c 2 "$out" | od -An -tx1 | tr -d ' ')" = 0d0a ] || die "does not end in CR LF"
lines=$(grep -c $'\r$' "$out")
[ "$lines" -eq "$(wc -l <"$out")" ] || die "a line without CR"
echo "saved $lines lines"
rm -f "$out"

close_main "$id" || die "still running after the close box was clicked"
[ "$prog_status" -eq 0 ] || die "exit status $prog_status, want 0"
