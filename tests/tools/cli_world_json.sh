#!/usr/bin/env bash
# tavo-ota.exe as shipped, a production line's station with --json over the simulated world
# installed as Windows components (activated through combase, as Windows activates them):
# cli_world_json.sh TAVO_OTA_EXE WORLD_DLL CFGMGR32_DLL WORKDIR SCHEMA. Three units from a list of
# addresses, two nearby and one absent, --retry 1: the two updated, the absent one not updated in
# each of its two tries; standard output is JSON Lines valid against the schema and agreeing with
# the unit reports and the summary (json_station_check.py); the log file holds every unit's lines;
# a second run with --skip-updated connects nothing but the absent unit; the components see
# nothing left behind.
set -u
here=$(cd "$(dirname "$0")" && pwd)
exe=$1 world_dll=$2 cfgmgr_dll=$3 work=$4 schema=$5
source "$here/../win/components/prefix.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
bad() { echo "FAIL: $*"; failures=$((failures + 1)); }

own_prefix wineprefix-json
world() { bash "$here/../win/components/setup.sh" "$world_dll" "$cfgmgr_dll" "$1" --speed=10 --report="$PWD/$2" "${@:3}"; }
run() { WINEDLLOVERRIDES="$WINEDLLOVERRIDES;cfgmgr32=n,b" "$WINE" "$exe" "$@" </dev/null; }
clean() {  # clean REPORT: the components saw the program through combase and it left nothing
  for _ in $(seq 1 50); do [ -s "$1" ] && break; sleep 0.1; done
  [ -s "$1" ] || { bad "$1: the components wrote no report"; return; }
  if grep -v -E '^(activated|called) ' "$1"; then bad "$1 names something left behind"; fi
  if grep '^activated' "$1" | grep -v ' by combase.dll'; then bad "$1: a class activated other than through combase"; fi
}
check() { python3 "$here/json_station_check.py" "$schema" "$@" || bad "the lines of $1 (above)"; }

run make-sample fw.bin 6000 || bad "make-sample"
printf '# bench 1\r\nC8:47:8C:1A:2B:3C\r\nc8-47-8c-1a-2b-3d\r\n\r\nC8:47:8C:1A:2B:3F  # away\r\n' >units.txt
world default first.txt --scanners=2 || exit 1
run update fw.bin --addresses units.txt --retry 1 --yes --force-mac --json --report-dir st --log line.log \
  >first.jsonl 2>first.err
rc=$?
[ $rc -eq 1 ] || bad "first run: exit $rc, not 1 (one unit away): $(tail -5 first.err)"
check first.jsonl "$rc" C8:47:8C:1A:2B:3C=updated C8:47:8C:1A:2B:3D=updated C8:47:8C:1A:2B:3F=not-updated/not-found
[ "$(grep -c '"type":"unit-end","[^}]*"unit":"C8:47:8C:1A:2B:3F"' first.jsonl)" = 2 ] ||
  bad "the absent unit was not tried twice: $(grep -c 3F first.jsonl)"
tr -d '\r' <first.err | grep -q '^C8:47:8C:1A:2B:3D  updated ' || bad "no table on standard error: $(tail -5 first.err)"
grep -q '\[search\]\|^unit ' first.jsonl && bad "text on standard output"
for mac in C8:47:8C:1A:2B:3C C8:47:8C:1A:2B:3D C8:47:8C:1A:2B:3F; do
  grep -q "\[$mac\] " line.log || bad "the log file has no line of $mac"
done
clean first.txt

world default second.txt --scanners=2 || exit 1
run update fw.bin --addresses units.txt --skip-updated --yes --force-mac --json --report-dir st --log line.log \
  >second.jsonl 2>second.err
rc=$?
[ $rc -eq 1 ] || bad "second run: exit $rc, not 1: $(tail -5 second.err)"
check second.jsonl "$rc" C8:47:8C:1A:2B:3C=skipped C8:47:8C:1A:2B:3D=skipped C8:47:8C:1A:2B:3F=not-updated
grep -q '"type":"unit-start","[^}]*"unit":"C8:47:8C:1A:2B:3[CD]"' second.jsonl && bad "a skipped unit was started"
[ "$(grep -c '^2027\|^20[0-9][0-9]-' line.log)" -gt 0 ] || bad "the log's lines carry no time"
clean second.txt

[ $failures -eq 0 ] && echo "OK"
exit $((failures > 0))
