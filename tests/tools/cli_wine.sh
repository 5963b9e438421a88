#!/usr/bin/env bash
# tavo-ota.exe as shipped, under Wine: cli_wine.sh TAVO_OTA_EXE WORKDIR. Without Bluetooth
# components in the prefix, the commands that need no Bluetooth work as natively and the search
# fails cleanly with the program's text and exit status 1.
set -u
source "$(dirname "$0")/../../scripts/wine-env.sh"
exe=$1
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
bad() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() { "$WINE" "$exe" "$@" </dev/null; }

run make-sample fw.bin 5000 || bad "make-sample"
run checksum fw.bin >sum.txt || bad "checksum failed"
tr -d '\r' <sum.txt >sum.unix
grep -qx "sha256: $(sha256sum fw.bin | cut -d' ' -f1)" sum.unix || bad "sha256 differs from sha256sum: $(cat sum.unix)"
grep -qx 'length: 5000' sum.unix || bad "length: $(cat sum.unix)"
run update >/dev/null 2>&1
[ $? -eq 2 ] || bad "update without a file was not a usage error"
run update fw.bin --fault stall >/dev/null 2>err.txt
[ $? -eq 2 ] || bad "--fault was not refused on Windows"
grep -q 'apply to the simulated world only' err.txt || bad "--fault: $(cat err.txt)"
run faults >/dev/null 2>&1
[ $? -eq 2 ] || bad "faults on Windows did not say there are none"
run update fw.bin --yes --report r.json >up.txt 2>&1
rc=$?
[ $rc -eq 1 ] || bad "update without Bluetooth gave exit $rc: $(tail -3 up.txt)"
grep -q 'BluetoothLEAdvertisementWatcher: HRESULT 0x80040154' up.txt || bad "no activation error: $(tail -3 up.txt)"
grep -q '"outcome": "not-updated"' r.json || bad "report: $(head -c 300 r.json)"

[ $failures -eq 0 ] && echo "OK"
exit $((failures > 0))
