#!/bin/bash
# line.sh FIRMWARE.bin UNITS.txt: one station of the units listed in UNITS.txt (one MAC a line,
# # comments), each unit not updated with its flash untouched tried twice more, each unit whose
# records show it updated with this image left out; every run's records in records/RUNID/ with
# its JSON lines beside them (lines.jsonl), the log of all runs in records/line.log, and the units
# to take again in records/RUNID/again.txt. Needs bash and jq; the exit status is tavo-ota's.
set -uf  # -f: TAVO_OTA_OPTIONS is split into words, never expanded as file names
fw=$1 units=$2
T=${TAVO_OTA:-tavo-ota}  # tavo-ota.exe on Windows; on Linux add --bluez to TAVO_OTA_OPTIONS
mkdir -p records
# The list is the line's own: no question about addresses that differ from a scanner paired at
# the bench (--force-mac), none about the start (--yes); standard error shows the table alone.
"$T" update "$fw" --addresses "$units" --retry 2 --skip-updated --yes --force-mac --quiet --json \
  --report-dir records --log records/line.log ${TAVO_OTA_OPTIONS:-} </dev/null >records/last.jsonl
status=$?
# jq.exe writes CR LF under Git Bash: the run's ID without its CR.
run=$(jq -r 'select(.type == "run-start") | .run' records/last.jsonl | tr -d '\r')
if ! [[ $run =~ ^[0-9A-Za-z-]+$ && -d records/$run ]]; then
  # Refused before it began (status 2): the reason is on standard error (and in run-end's error
  # when the arguments themselves were good).
  jq -r 'select(.type == "run-end") | .error' records/last.jsonl >&2
  exit $status
fi
lines=records/$run/lines.jsonl
mv records/last.jsonl "$lines"
# Each unit's tries: MAC, try, outcome, seconds, the error's kind.
jq -r 'select(.type == "unit-end") | [.unit, .try, .outcome, .seconds, (.errc // "-")] | @tsv' "$lines"
# The units whose last try did not leave them holding the image: the next run's list.
jq -r 'select(.type == "unit-end" and (.triedAgain | not) and .outcome != "updated" and .outcome != "skipped")
       | .unit' "$lines" >"records/$run/again.txt"
jq -r 'select(.type == "run-end") | .units as $u | "run \(.reportFolder): exit \(.exitStatus); \($u.updated) updated, " +
       "\($u.skipped) skipped, \($u.notUpdated) not updated, \($u.failedAfterErase) to update again"' "$lines"
exit $status
