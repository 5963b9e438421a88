#!/usr/bin/env bash
# tavo-ota.exe as shipped, over the simulated world installed as Windows components in a test
# prefix of its own: cli_world.sh TAVO_OTA_EXE WORLD_DLL CFGMGR32_DLL WORKDIR. The scan lists the
# world's devices, an update by address succeeds and its report carries the digests `checksum`
# prints, the stall world fails after erasing with exit 3 and says so in its report, and after each
# run the components' report shows everything activated through combase and nothing left behind;
# a station updates two scanners at once; Windows' shutdown, asked from another process
# (ENDSESSION_PROBE), is let go while the program waits and held back while it writes, and a session
# that ends all the same stops the update with its report written.
set -u
here=$(cd "$(dirname "$0")" && pwd)
exe=$1 world_dll=$2 cfgmgr_dll=$3 work=$4 probe=$5
source "$here/../win/components/prefix.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
bad() { echo "FAIL: $*"; failures=$((failures + 1)); }

own_prefix wineprefix-cli
# The program's clock is real; the world runs ten times faster than the program's time-outs.
world() { bash "$here/../win/components/setup.sh" "$world_dll" "$cfgmgr_dll" "$1" --speed=10 --report="$PWD/$2" "${@:3}"; }
run() { WINEDLLOVERRIDES="$WINEDLLOVERRIDES;cfgmgr32=n,b" "$WINE" "$exe" "$@" </dev/null; }
clean() {  # clean REPORT: the components saw the program through combase and it left nothing
  for _ in $(seq 1 50); do [ -s "$1" ] && break; sleep 0.1; done
  [ -s "$1" ] || { bad "$1: the components wrote no report"; return; }
  if grep -v -E '^(activated|called) ' "$1"; then bad "$1 names something left behind"; fi
  if grep '^activated' "$1" | grep -v ' by combase.dll'; then bad "$1: a class activated other than through combase"; fi
}

world default scan.txt || exit 1
run scan --seconds 2 >scan.out 2>scan.err
rc=$?
[ $rc -eq 0 ] || bad "scan exit $rc: $(tail -3 scan.err)"
tr -d '\r' <scan.out | grep -qx '\[OTA\] TAVO S | C8:47:8C:1A:2B:3C | -58 dBm | random' || bad "scan: $(cat scan.out)"
clean scan.txt

run make-sample fw.bin 3000 || bad "make-sample"
run checksum fw.bin | tr -d '\r' >sum.txt || bad "checksum"
sha=$(sed -n 's/^sha256: //p' sum.txt)
crc=$(sed -n 's/^reboot checksum: //p' sum.txt)
world default update.txt || exit 1
run update fw.bin --address C8:47:8C:1A:2B:3C --yes --report r.json >update.out 2>&1
rc=$?
[ $rc -eq 0 ] || bad "update exit $rc: $(tail -5 update.out)"
grep -q "\"sha256\": \"$sha\"" r.json || bad "report sha256 differs from checksum's $sha"
grep -q "\"rebootChecksum\": \"$crc\"" r.json || bad "report checksum differs from checksum's $crc"
grep -q '"outcome": "updated"' r.json || bad "report: $(grep outcome r.json)"
tr -d '\r' <update.out | grep -q '^updated: ' || bad "no outcome line: $(tail -3 update.out)"
clean update.txt

world stall stall.txt || exit 1
run update fw.bin --address C8:47:8C:1A:2B:3C --yes --report s.json >stall.out 2>&1
rc=$?
[ $rc -eq 3 ] || bad "stall exit $rc: $(tail -5 stall.out)"
grep -q '"outcome": "failed-after-erase"' s.json || bad "stall report: $(grep outcome s.json)"
grep -q '"error": "запись 0x.*WRITE_DATA: тайм-аут NOTIFY (10s)"' s.json || bad "stall error: $(grep '"error"' s.json)"
grep -q '"flashTouched": true' s.json || bad "stall: flash not touched in the report"
clean stall.txt

# A station: two scanners updated at once, each through its own connection.
world default station.txt --scanners=2 || exit 1
run make-sample big.bin 60000 || bad "make-sample big.bin"
run update big.bin --address C8:47:8C:1A:2B:3C --address C8:47:8C:1A:2B:3D --yes --force-mac --report-dir st \
  >station.out 2>&1
rc=$?
[ $rc -eq 0 ] || bad "station exit $rc: $(tail -5 station.out)"
# The run's records are in a folder of its own inside the one named.
run_dir=$(find st -mindepth 1 -maxdepth 1 -type d | head -1)
[ -n "$run_dir" ] || bad "no folder of the run in st: $(ls st)"
for mac in C8:47:8C:1A:2B:3C C8:47:8C:1A:2B:3D; do
  grep -q "{\"mac\": \"$mac\"[^}]*\"outcome\": \"updated\", \"exitStatus\": 0" "$run_dir/summary.json" ||
    bad "station summary for $mac: $(cat "$run_dir/summary.json")"
  grep -q '"outcome": "updated"' "$run_dir/${mac//:/-}.json" || bad "station report of $mac"
  tr -d '\r' <station.out | grep -q "^$mac  updated " || bad "station table: $(tail -4 station.out)"
done
# Both connections were open at once: the second unit's first frame before the first unit's REBOOT.
first_reboot=$(tr -d '\r' <station.out | grep -n '^\[C8:47:8C:1A:2B:3C\].*REBOOT' | head -1 | cut -d: -f1)
second_start=$(tr -d '\r' <station.out | grep -n '^\[C8:47:8C:1A:2B:3D\].*NVDS_TYPE' | head -1 | cut -d: -f1)
[ -n "$first_reboot" ] && [ -n "$second_start" ] && [ "$second_start" -lt "$first_reboot" ] ||
  bad "the units did not overlap (NVDS_TYPE of the second at line ${second_start:-none}, REBOOT of the first at ${first_reboot:-none})"
clean station.txt

# The session's end, asked of the program's hidden window as Windows asks it. While the program
# waits for the operator's answer nothing is erased: Windows may go on. Once erasing began it is
# refused; when the session ends all the same the update stops at its next frame boundary, and the
# window lets Windows go once the report is written.
world default ending.txt || exit 1
rm -f answer && mkfifo answer
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;cfgmgr32=n,b" "$WINE" "$exe" update big.bin --address C8:47:8C:1A:2B:3C \
  --report e.json <answer >ending.out 2>&1 &
updating=$!
exec 3>answer
"$WINE" "$probe" end 120 >probe.out 2>&1 &
probing=$!
for _ in $(seq 1 300); do grep -q allowed probe.out 2>/dev/null && break; sleep 0.1; done
echo y >&3
exec 3>&-
wait $probing || bad "the probe did not see the window go: $(cat probe.out)"
wait $updating
rc=$?
[ "$(tr -d '\r' <probe.out | tr '\n' ' ')" = "allowed refused ended " ] || bad "probe: $(cat probe.out)"
[ $rc -eq 3 ] || bad "ended session: exit $rc: $(tail -5 ending.out)"
grep -q '"interrupted": true' e.json || bad "ended session: not interrupted in the report"
grep -q '"outcome": "failed-after-erase"' e.json || bad "ended session report: $(grep outcome e.json)"
clean ending.txt

[ $failures -eq 0 ] && echo "OK"
exit $((failures > 0))
