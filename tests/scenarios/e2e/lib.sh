# Helpers of the end-to-end tests: the program under Wine on an X display, driven with xdotool the
# way an operator drives it, and looked at through screenshots.
# need_display, wait_window and the Wine environment are the window tests' own.
source "$(dirname "${BASH_SOURCE[0]}")/../../win/gui.sh"

title_main='^SORNVAL TAVO OTA UPGRADE v1\.1\.6$'
title_box='^SORNVAL TAVO OTA UPGRADE$'

# Colours of the light palette, and the dark one's background (the accent is the same in both).
c_background=EAEAEA
c_surface=FFFFFF
c_accent=E4003A
c_dark_background=111214
# The cards and the warning colour of both palettes (the card of the light one is its surface).
c_warning=985B00
c_dark_card=202124
c_dark_warning=F6C16B

# The message the program answers a close attempt with while an operation runs.
busy_text="Операция выполняется. Дождитесь завершения, не закрывайте приложение."

log() { echo "[$(date +%H:%M:%S.%N | cut -c1-12)] $*"; }

die() {
  echo "FAIL ($road): $*"
  [ -n "${prog_pid:-}" ] && kill "$prog_pid" 2>/dev/null
  exit 1
}

# start_main PROGRAM [ARGS...]: the program in the background (pid in prog_pid), its output in
# $shots/program.out, its main window found and measured: the client area's origin on the screen
# (CX, CY) and the DPI value D it is laid out for. main_at: when the window was there (the first
# device listing starts with it).
start_main() {
  "$WINE" "$@" </dev/null >"$shots/program.out" 2>&1 &
  prog_pid=$!
  main_id=$(wait_window "$title_main" 100) || die "no main window"
  main_at=$(date +%s.%N)
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$main_id")"
  # Wine's own frame of an unmanaged window: 3 pixels of border (at any DPI), and a caption that
  # grows with the system DPI: the client area sits at the bottom, 3 pixels above the frame's edge.
  D=0
  for d in $(seq 56 384); do
    if [ $(((900 * d + 48) / 96)) -eq $((WIDTH - 6)) ]; then D=$d; break; fi
  done
  [ "$D" -gt 0 ] || die "client width $((WIDTH - 6)) fits no DPI"
  CX=$((X + 3))
  CY=$((Y + HEIGHT - 3 - $(sc 736)))
  log "main window $main_id, client at $CX,$CY, D $D"
  # Painted: the page background down the left margin (an uncompressed screenshot: quicker).
  local t="$shots/poll.ppm"
  for _ in $(seq 1 100); do
    import -window root "$t"
    [ "$(px "$t" 20 600)" = "$c_background" ] && return 0
    sleep 0.1
  done
  die "the main window is not painted"
}

# sc V: a design unit value at D.
sc() { echo $((($1 * D + 48) / 96)); }

# click X Y W H: the centre of a control given in design units, clicked.
click() {
  local x=$((CX + $(sc "$1") + $(sc "$3") / 2)) y=$((CY + $(sc "$2") + $(sc "$4") / 2))
  xdotool mousemove "$x" "$y" click 1
}

# wait_gone REGEX [TENTHS]
wait_gone() {
  for _ in $(seq 1 "${2:-100}"); do
    [ -z "$(xdotool search --name "$1" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}

# shot NAME: a screenshot of the screen, kept as NN-NAME.png; its path in last_shot.
shot_n=0
shot() {
  shot_n=$((shot_n + 1))
  last_shot="$shots/$(printf %02d "$shot_n")-$1.png"
  import -window root "$last_shot"
}

# px FILE X Y: the colour at a design-unit point of the client area, as RRGGBB.
px() {
  convert "$1" -crop "1x1+$((CX + $(sc "$2")))+$((CY + $(sc "$3")))" -depth 8 txt:- |
    sed -n '2s/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p'
}

# expect_px FILE X Y COLOUR WHAT
expect_px() {
  local got
  got=$(px "$1" "$2" "$3")
  [ "$got" = "$4" ] || die "$5: colour at ($2, $3) is $got, want $4 (see $1)"
}

# accent_near FILE X Y: some pixel within 3 pixels of a design-unit point is the accent colour
# (or close to it: the ring is anti-aliased).
accent_near() {
  convert "$1" -crop "7x7+$((CX + $(sc "$2") - 3))+$((CY + $(sc "$3") - 3))" -depth 8 txt:- |
    awk 'NR > 1 { gsub(/[()]/, "", $2); split($2, c, ","); if (c[1] > 170 && c[2] < 90 && c[3] < 120) f = 1 }
         END { exit !f }'
}

# ring_top BUTTON_X BUTTON_Y BUTTON_W BUTTON_H: the design-unit point at twelve o'clock of the
# search ring drawn at the right end of a button while its search runs (where the arc starts).
ring_top() {
  local e=$(( $(sc 44) < $(sc "$4") - $(sc 4) ? $(sc 44) : $(sc "$4") - $(sc 4) ))
  local right=$(( $(sc "$1") + $(sc "$3") - $(sc 8) ))
  local top=$(( $(sc "$2") + ($(sc "$4") - e) / 2 ))
  # Back to design units for px/accent_near (exact at D 96, within a pixel elsewhere).
  echo $(( (right - e / 2) * 96 / D )) $(( (top + e * 9 / 100 + 1) * 96 / D ))
}

# wait_ring [--painted] BUTTON...: the ring of a button shows, then its search ends and the caption
# returns. Keeps a screenshot of the running search. The screenshots it only looks at are
# uncompressed (a PNG of the whole screen costs several times the processor time), and while the
# search runs (its watch windows last seconds) it looks a few times a second. With --painted the
# screenshot that showed start_main the painted window is looked at first: a search that starts
# with the window may be over before the next one.
wait_ring() {
  local rx ry seen=0 t="$shots/poll.ppm" first=0
  [ "$1" = --painted ] && { first=1; shift; }
  read -r rx ry < <(ring_top "$@")
  if [ "$first" = 1 ] && accent_near "$t" "$rx" "$ry"; then seen=1; fi
  for _ in $(seq 1 600); do
    [ "$seen" = 1 ] && break
    import -window root "$t"
    if accent_near "$t" "$rx" "$ry"; then seen=1; break; fi
    sleep 0.05
  done
  [ "$seen" = 1 ] || die "no search ring in button at ($1, $2)"
  shot_n=$((shot_n + 1))
  last_shot="$shots/$(printf %02d "$shot_n")-ring.png"
  convert "$t" "$last_shot"
  for _ in $(seq 1 600); do
    sleep 0.2
    import -window root "$t"
    accent_near "$t" "$rx" "$ry" || return 0
  done
  die "the search ring of button at ($1, $2) stays"
}

# warning_grab FILE: a screenshot of the label's rectangle only (quicker than the whole screen).
warning_grab() {
  local x=$((CX + $(sc 655))) y=$((CY + $(sc 349)))
  import -window root -crop "$(( $(sc 853) - $(sc 655) ))x$(( $(sc 371) - $(sc 349) ))+$x+$y" +repage "$1"
}

# warning_look FILE [CROPPED]: how the label is drawn in a screenshot (of the screen, or of the
# label's rectangle only with CROPPED), and in which theme: "emphasis light|dark" (its whole
# rectangle in the warning colour, its text in the card's), "normal light|dark" (on the card's
# colour, text in the warning colour), otherwise "other" and the colours at its right end. Its
# right end holds no text at any DPI: the background is read there, near the top and the bottom.
warning_look() {
  local w=$(( $(sc 853) - $(sc 655) )) h=$(( $(sc 371) - $(sc 349) )) crop=()
  [ -n "${2:-}" ] || crop=(-crop "${w}x${h}+$((CX + $(sc 655)))+$((CY + $(sc 349)))")
  convert "$1" "${crop[@]}" -depth 8 txt:- |
    awk -v w="$w" -v h="$h" -v lw="$c_warning" -v dw="$c_dark_warning" -v lc="$c_surface" -v dc="$c_dark_card" '
      function digit(d) { return index("0123456789ABCDEF", d) - 1 }
      function hex(s) { return digit(substr(s, 1, 1)) * 16 + digit(substr(s, 2, 1)) }
      function near(c, want,   d, i) {  # within 60 of the colour, channel by channel
        for (i = 1; i <= 5; i += 2) {
          d = hex(substr(c, i, 2)) - hex(substr(want, i, 2))
          if (d > 60 || d < -60) return 0
        }
        return 1
      }
      NR > 1 {
        split($1, xy, /[,:]/); c = toupper(substr($3, 2, 6))
        if (xy[1] == w - 3 && (xy[2] == 2 || xy[2] == h - 3)) bg = bg " " c
        # The text: pixels near the other colour of the pair, left of the right end.
        if (xy[1] < w - 8) { nlw += near(c, lw); ndw += near(c, dw); nlc += near(c, lc); ndc += near(c, dc) }
      }
      END {
        if (bg == " " lw " " lw && nlc > 20) print "emphasis light"
        else if (bg == " " dw " " dw && ndc > 20) print "emphasis dark"
        else if (bg == " " lc " " lc && nlw > 20) print "normal light"
        else if (bg == " " dc " " dc && ndw > 20) print "normal dark"
        else print "other" bg
      }'
}

# expect_warning FILE LOOK WHAT: warning_look is LOOK.
expect_warning() {
  local got
  got=$(warning_look "$1")
  [ "$got" = "$2" ] || die "$3: the OTA warning is drawn \"$got\", want \"$2\" (see $1)"
}

# field_ink FILE X Y W H: how many pixels inside the frame of an edit field (its design-unit
# rectangle, less the client edge) differ from the light theme's input colour: a caret makes a
# few, a line of text hundreds.
field_ink() {
  local x=$(( $(sc "$2") + 3 )) y=$(( $(sc "$3") + 3 ))
  local w=$(( $(sc $(($2 + $4))) - 3 - x )) h=$(( $(sc $(($3 + $5))) - 3 - y ))
  convert "$1" -crop "${w}x${h}+$((CX + x))+$((CY + y))" -depth 8 txt:- |
    awk 'NR > 1 && toupper(substr($3, 2, 6)) != "FFFFFF" { n++ } END { print n + 0 }'
}

# start_watch: tavo-window-watch (watch_exe) in the background on the main window, until it
# watches: what the progress shows, in $shots/progress.txt. stop_watch ends it and keeps the lines
# without CRs.
start_watch() {
  watch_stop="$shots/watch.stop"
  rm -f "$watch_stop"
  "$WINE" "$watch_exe" "$(winpath "$watch_stop")" >"$shots/progress.raw" 2>&1 </dev/null &
  watch_pid=$!
  # Watching once its first line (what the window shows now) is out.
  for _ in $(seq 1 100); do
    [ -s "$shots/progress.raw" ] && return 0
    kill -0 "$watch_pid" 2>/dev/null || break
    sleep 0.1
  done
  die "the progress watch did not start: $(cat "$shots/progress.raw")"
}
stop_watch() {
  touch "$watch_stop"
  for _ in $(seq 1 50); do kill -0 "$watch_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$watch_pid" 2>/dev/null && die "the progress watch does not end"
  wait "$watch_pid" || die "the progress watch failed: $(cat "$shots/progress.raw")"
  tr -d '\r' <"$shots/progress.raw" >"$shots/progress.txt"
}

# barcode FILE X1 Y1 X2 Y2: the Code 128 symbols zbarimg reads in a design-unit rectangle.
barcode() {
  local crop="$shots/crop.png"
  convert "$1" -crop "$(( $(sc "$4") - $(sc "$2") ))x$(( $(sc "$5") - $(sc "$3") ))+$((CX + $(sc "$2")))+$((CY + $(sc "$3")))" "$crop"
  zbarimg -q --raw "$crop" 2>/dev/null | tr -d '\r'
}

# wait_barcode CODE X1 Y1 X2 Y2 NAME: screenshots until the area shows the barcode CODE.
wait_barcode() {
  local code=$1 name=$6
  shift
  for _ in $(seq 1 150); do
    shot "$name"
    [ "$(barcode "$last_shot" "$1" "$2" "$3" "$4")" = "$code" ] && return 0
    rm -f "$last_shot"; shot_n=$((shot_n - 1))
    sleep 0.1
  done
  die "barcode $code not shown in ($1, $2)-($3, $4)"
}

# wait_box [TENTHS] [NAME]: a message box of the program is shown and focused; a screenshot of it
# is kept, its texts (message and buttons, one a line) in box_text.
wait_box() {
  box_id=$(wait_window "$title_box" "${1:-100}") || die "no message box"
  sleep 0.3
  shot "${2:-box}"
  # A box just shown may not be found from outside at once: asked again for up to 2 s.
  for _ in $(seq 1 10); do
    box_text=$("$WINE" "$peek_exe" | tr -d '\r')
    [ -n "$box_text" ] && break
    sleep 0.2
  done
  [ -n "$box_text" ] || die "message box without text"
}

# expect_box TEXT: the box's text holds TEXT.
expect_box() {
  case "$box_text" in
    *"$1"*) ;;
    *) die "box without \"$1\": $box_text" ;;
  esac
}

# answer_yes / answer_enter: Tab moves from the default No to Yes; Enter presses the focused
# button. Then the box must go.
answer_yes() {
  xdotool key Tab Return
  wait_gone "$title_box" 50 || die "the box stays after Yes"
}
answer_enter() {
  xdotool key Return
  wait_gone "$title_box" 50 || die "the box stays after Enter"
}

# expect_bar FILE PERCENT COLOUR WHAT: the progress bar (design units 49,413 803x12) shows
# COLOUR across its whole length: the bar's own colour at 100 %, its background at 0 %.
expect_bar() {
  local x
  for x in 56 250 450 650 844; do
    expect_px "$1" "$x" 419 "$3" "$4: progress bar at $2 %, x $x"
  done
}

# close_box: the screen point of the close box at the right end of the caption Wine draws.
close_box() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$main_id")"
  echo $((X + WIDTH - 12)) $((Y + 11))
}

# boxes_after_refused_close NAME TEXT [TENTHS]: the close box was clicked while an operation ran.
# The program must refuse with a box of its own and stay; the operation goes on meanwhile, so the
# box that ends it (the one holding TEXT) may come before or on top of the refusal. Both are
# answered as they come up, each awaited up to TENTHS (30 s); box_text keeps the texts of the box
# holding TEXT.
boxes_after_refused_close() {
  local refused=0 ended=0 texts now
  for _ in 1 2 3 4; do
    if ! wait_window "$title_box" "${3:-300}" >/dev/null; then
      kill -0 "$prog_pid" 2>/dev/null || die "the program ended on the close attempt during the operation"
      die "no message box after the close attempt"
    fi
    sleep 0.3
    texts=$("$WINE" "$peek_exe" | tr -d '\r')
    case "$texts" in
      *"$busy_text"*) shot close-refused; refused=1 ;;
      *"$2"*) shot "$1"; ended=1; box_text=$texts ;;
      *) die "unexpected box after the close attempt: $texts" ;;
    esac
    kill -0 "$prog_pid" 2>/dev/null || die "the program ended although closing was refused"
    xdotool key Return
    # Answered when the topmost box is another one, or none is left.
    for _ in $(seq 1 50); do
      now=$("$WINE" "$peek_exe" | tr -d '\r') || break
      [ "$now" != "$texts" ] && break
      sleep 0.1
    done
    [ "$now" != "$texts" ] || die "the box stays after Enter: $texts"
    [ "$refused" = 1 ] && [ "$ended" = 1 ] && return 0
  done
  [ "$refused" = 1 ] || die "closing during the operation was not refused"
  die "no box holding \"$2\""
}

# close_program: the close box of Wine's frame; the program must end with status 0.
close_program() {
  local cx cy
  read -r cx cy < <(close_box)
  xdotool mousemove "$cx" "$cy" click 1
  for _ in $(seq 1 100); do
    if ! kill -0 "$prog_pid" 2>/dev/null; then
      wait "$prog_pid"
      prog_status=$?
      prog_pid=
      return 0
    fi
    sleep 0.1
  done
  die "still running after the close box"
}

# winpath PATH: the path as the program's file dialogs take it.
winpath() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }

# choose_file TITLE PATH: the file dialog TITLE is shown; the path typed into its name field
# (Alt+N, the field's mnemonic, over anything in it) and confirmed with Enter.
choose_file() {
  wait_window "^$1\$" 100 >/dev/null || die "no dialog \"$1\""
  sleep 0.5
  shot dialog
  xdotool key alt+n
  sleep 0.2
  xdotool key ctrl+a
  xdotool type --delay 5 "$(winpath "$2")"
  shot typed
  xdotool key Return
  wait_gone "^$1\$" 50 || die "the dialog \"$1\" stays"
}
