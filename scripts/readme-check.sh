#!/usr/bin/env bash
# Runs the README's commands that open the program's window, as the README writes them, each on a
# virtual display: the main job, the training roads, the shipped program over the world's
# components and the screenshot recipe; then the command-line session. Each must show the
# painted main window; Wine is then ended. The screenshots stay in build/readme/.
set -euo pipefail
cd "$(dirname "$0")/.."
export TAVO_BUILD="$PWD/build/windows"
out=build/readme
mkdir -p "$out"
screen=(-s "-screen 0 1920x1080x24")
shows() {  # shows NAME COMMAND...
  local name=$1
  shift
  xvfb-run -a "${screen[@]}" bash tests/win/shows_window.sh "$PWD/$out/$name.png" "$@"
}

shows main-job bash scripts/main-job.sh
shows training bash scripts/training.sh
shows training-stall bash scripts/training.sh stall
shows training-hang bash scripts/training.sh hang
shows training-speed bash scripts/training.sh default --speed=4
shows training-fault bash scripts/training.sh data-unreachable
SHOWN_PREFIX="$TAVO_BUILD/wineprefix-e2e" shows shipped bash tests/win/components/run.sh
SHOWN_PREFIX="$TAVO_BUILD/wineprefix-e2e" shows shipped-stall bash tests/win/components/run.sh stall
SHOWN_PREFIX="$TAVO_BUILD/wineprefix-e2e" shows shipped-hang bash tests/win/components/run.sh hang
SHOWN_PREFIX="$TAVO_BUILD/wineprefix-e2e" shows shipped-speed bash tests/win/components/run.sh default --speed=4

# The screenshot recipe: the program on display :99 in the background, a shot of the root window
# (on another number when :99 is taken on this machine).
n=99
while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
rm -f build/xvfb.auth "$out/shot.png"
xvfb-run -n "$n" -f "$PWD/build/xvfb.auth" -s "-screen 0 1920x1080x24" bash scripts/training.sh >"$out/recipe.log" 2>&1 &
recipe=$!
for _ in $(seq 1 600); do
  XAUTHORITY="$PWD/build/xvfb.auth" DISPLAY=:$n xdotool search --name '^SORNVAL TAVO OTA UPGRADE v1\.1\.6$' >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
XAUTHORITY="$PWD/build/xvfb.auth" DISPLAY=:$n import -window root "$out/shot.png"
source scripts/wine-env.sh
"$WINESERVER" -k 2>/dev/null || true
wait "$recipe" || true
[ -s "$out/shot.png" ] || { echo "readme-check: the screenshot recipe took no shot"; exit 1; }
echo "readme-check: every window command of the README showed the program"

# The command-line session, as the README writes it, from the project's folder.
awk '/^<!-- readme-check: cli-session -->$/ { f = 1; next } f && /^```$/ { if (n++) exit; next } f && n' README.md \
  >"$out/cli-session.sh"
[ -s "$out/cli-session.sh" ] || { echo "readme-check: no command-line session in the README"; exit 1; }
bash "$out/cli-session.sh" >"$out/cli-session.log" 2>&1 || true
for want in '^\[OTA\] TAVO S \| C8:47:8C:1A:2B:3C \| ' '^sha256: [0-9a-f]{64}$' '"outcome": "updated"' '^updated: ' '^exit 0$' '^FAILED after erasing began: ' '^exit 3$' '^C8:47:8C:1A:2B:3E  updated '; do
  grep -q -E "$want" "$out/cli-session.log" || { echo "readme-check: the session printed no $want:"; cat "$out/cli-session.log"; exit 1; }
done
[ -s build/bench-session/run.json ] || { echo "readme-check: the session wrote no run.json"; exit 1; }
# The station's records are in the run's own folder inside the one named.
summaries=(build/bench-session/station/*/summary.json)
[ -s "${summaries[-1]}" ] || { echo "readme-check: the session's station wrote no summary"; exit 1; }
echo "readme-check: the README's command-line session ran as written"
