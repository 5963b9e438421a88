# Helpers for the tests that look at the program's windows under Wine on an X display.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-env.sh"

# No display: the test is skipped (ctest SKIP_RETURN_CODE 77).
need_display() {
  if [ -z "${DISPLAY:-}" ]; then
    echo "no DISPLAY: skipped"
    exit 77
  fi
}

die() {
  echo "FAIL: $*"
  [ -n "${prog_pid:-}" ] && kill "$prog_pid" 2>/dev/null
  exit 1
}

# start_program PROGRAM [ARGS...]: runs it in the background; its pid in prog_pid.
start_program() {
  "$WINE" "$@" </dev/null &
  prog_pid=$!
}

# wait_window REGEX [TENTHS]: prints the X window whose title matches, waiting up to 10 s.
wait_window() {
  local id
  for _ in $(seq 1 "${2:-100}"); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    kill -0 "$prog_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# wait_exit [TENTHS]: waits for the program to end (up to 10 s); its exit status in prog_status.
wait_exit() {
  for _ in $(seq 1 "${1:-100}"); do
    if ! kill -0 "$prog_pid" 2>/dev/null; then
      wait "$prog_pid"
      prog_status=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# pixel FILE X Y: the colour at (X, Y) as RRGGBB.
pixel() {
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n '2s/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p'
}

# close_main ID: clicks the close box at the right end of the caption that Wine draws for the
# window and waits for the program to end (status in prog_status). A box in the way (closing
# refused while the first device listing runs, or that listing's failure: Wine has no Bluetooth)
# is answered and closing tried again.
close_main() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  for _ in 1 2 3 4 5; do
    xdotool mousemove $((X + WIDTH - 12)) $((Y + 11)) click 1
    wait_exit 20 && return 0
    wait_window '^SORNVAL TAVO OTA UPGRADE$' 10 >/dev/null || return 1
    echo "a box answered before closing"
    xdotool key Return
    sleep 0.5
  done
  return 1
}

# answer_listing_box: the first device listing fails under Wine (no Bluetooth) and says so in a
# box; waits up to 10 s for it and answers it.
answer_listing_box() {
  wait_window '^SORNVAL TAVO OTA UPGRADE$' >/dev/null || return 1
  sleep 0.2
  xdotool key Return
  for _ in $(seq 1 50); do
    [ -z "$(xdotool search --name '^SORNVAL TAVO OTA UPGRADE$' 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}

# wait_painted ID: waits up to 10 s until the main window has painted its client area: the light
# page background down its left margin.
wait_painted() {
  local X Y WIDTH HEIGHT SCREEN WINDOW shot="$TAVO_BUILD/painted-$$.png"
  for _ in $(seq 1 100); do
    eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
    import -window root "$shot"
    if [ -n "${HEIGHT:-}" ] && [ "$(pixel "$shot" $((X + 12)) $((Y + HEIGHT / 2)))" = EAEAEA ]; then
      rm -f "$shot"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
