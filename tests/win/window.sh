#!/usr/bin/env bash
# window.sh SCREEN PROGRAM [ARGS...]: a normal run shows the main window, with the client area of
# the DPI the screen allows, centred; closing it with its close box ends the program with 0.
# SCREEN is the helper that prints the screen size and system DPI as the program sees them.
set -u
source "$(dirname "$0")/gui.sh"
need_display
screen_exe=$1
shift

read -r cx cy sysdpi < <("$WINE" "$screen_exe" | tr -d '\r')
[ -n "${cy:-}" ] || die "no screen metrics"
d=96
if [ "$sysdpi" -ge 96 ] && [ "$sysdpi" -le 384 ]; then d=$sysdpi; fi
if [ "$cx" -gt 100 ] && [ "$cy" -gt 100 ]; then
  fw=$(( (96 * cx - 3072) / 916 ))
  fh=$(( (96 * cy - 7680) / 775 ))
  fit=$(( fw < fh ? fw : fh ))
  if [ "$fit" -ge 56 ] && [ "$fit" -lt "$d" ]; then d=$fit; fi
fi
want_w=$(( (900 * d + 48) / 96 ))
want_h=$(( (736 * d + 48) / 96 ))
echo "screen ${cx}x${cy}, system DPI $sysdpi: D $d, client ${want_w}x${want_h}"

start_program "$@"
id=$(wait_window '^SORNVAL TAVO OTA UPGRADE v1\.1\.6$') || die "no main window"
eval "$(xdotool getwindowgeometry --shell "$id")"
echo "window $WIDTH x $HEIGHT at $X,$Y"

# The client area is what the window paints in the light palette: Background down its left margin
# and along the middle row, Surface in the header and footer bands, Border on the lines between.
# Its extent is the run of those colours through a point inside it: down the column just inside
# its left edge, and across the header band. Wait until it has been painted.
bg=EAEAEA
client_colours="#EAEAEA #FFFFFF #D9DDE0"
shot="$TAVO_BUILD/window-$(echo "$*" | tr -c 'A-Za-z0-9-' '_').png"
run() {  # run GEOMETRY FROM: first and last index of the client colours' run through index FROM
  convert "$shot" -crop "$1" -depth 8 txt:- |
    awk -v set="$client_colours" -v from="$2" '
      BEGIN { n = split(set, c, " "); for (k = 1; k <= n; k++) ok[c[k]] = 1 }
      NR > 1 { split($1, p, /[,:]/); i = p[1] + p[2]; in_[i] = ($3 in ok) }
      END { if (!in_[from]) exit; for (f = from; in_[f - 1]; f--); for (l = from; in_[l + 1]; l++); print f, l }'
}
for _ in $(seq 1 50); do
  import -window root "$shot"
  [ "$(pixel "$shot" $((X + 12)) $((Y + HEIGHT / 2)))" = "$bg" ] && break
  sleep 0.1
  eval "$(xdotool getwindowgeometry --shell "$id")"
done
read -r top bottom < <(run "1x${HEIGHT}+$((X + 12))+$Y" $((HEIGHT / 2)))
[ -n "$bottom" ] || die "client area not painted (see $shot)"
# Across: the row of the header band below the subtitle, Surface from edge to edge.
read -r left right < <(run "${WIDTH}x1+$X+$((Y + top + (80 * d + 48) / 96))" 12)
[ -n "$right" ] && [ -n "$bottom" ] || die "client area not painted (see $shot)"
w=$((right - left + 1))
h=$((bottom - top + 1))
echo "client ${w}x${h} at +$left+$top inside the window"
[ "$w" -eq "$want_w" ] && [ "$h" -eq "$want_h" ] || die "client ${w}x${h}, want ${want_w}x${want_h}"

# Centred on the screen, or at its top-left corner when larger.
want_x=$(( (cx - WIDTH) / 2 )); [ "$want_x" -lt 0 ] && want_x=0
want_y=$(( (cy - HEIGHT) / 2 )); [ "$want_y" -lt 0 ] && want_y=0
[ "$X" -eq "$want_x" ] && [ "$Y" -eq "$want_y" ] || die "window at $X,$Y, want $want_x,$want_y"

close_main "$id" || die "still running after the close box was clicked"
[ "$prog_status" -eq 0 ] || die "exit status $prog_status, want 0"
[ -z "$(xdotool search --name '^SORNVAL TAVO OTA UPGRADE' 2>/dev/null)" ] || die "a window is left"
echo "closed, exit status 0"
