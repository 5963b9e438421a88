#!/usr/bin/env bash
# The README's line script and its session, as the README writes them: readme_line.sh PROJECT.
# The script the README shows is docs/line.sh byte for byte; the session, run from the project's
# folder on the native build, retries the unit whose first try hung, skips every unit in its
# second run by their records, keeps each run's records and lines, and dry-runs.
set -u
cd "$1" || exit 1
failures=0
bad() { echo "FAIL: $*"; failures=$((failures + 1)); }
block() {  # block MARKER: the fenced block after <!-- readme-check: MARKER -->
  awk -v m="<!-- readme-check: $1 -->" '$0 == m { f = 1; next } f && /^```/ { if (n++) exit; next } f && n' README.md
}
out=build/readme-line
mkdir -p "$out"
block line-script >"$out/line.sh"
cmp -s "$out/line.sh" docs/line.sh || bad "the README's script is not docs/line.sh: $(diff "$out/line.sh" docs/line.sh | head -5)"
block line-session >"$out/session.sh"
[ -s "$out/session.sh" ] || bad "no line-session in the README"
bash "$out/session.sh" >"$out/session.log" 2>"$out/session.err"
for want in '^C8:47:8C:1A:2B:3D	1	not-updated	' '^C8:47:8C:1A:2B:3D	2	updated	' 'exit 0; 3 updated, 0 skipped' \
    'exit 0; 0 updated, 3 skipped' '^lines.jsonl$' '^summary.html$' '^C8-47-8C-1A-2B-3D.try2.json$' '"plan":"update"' '"plan":"skip","evidence":"[^"]*/C8-47-8C-1A-2B-3D.try2.json"' \
    '^exit 0$'; do
  grep -q -- "$want" "$out/session.log" || bad "the session printed no $want"
done
[ "$(grep -c '^exit 0$' "$out/session.log")" = 3 ] || bad "not three runs of exit 0: $(grep '^exit' "$out/session.log")"
grep -q 'dry run: 3 units would be updated' "$out/session.log" || bad "the dry run said no 3 units would be updated"
[ -s build/line-session/records/line.log ] || bad "no log of the runs"
# The script under Git Bash with a Windows jq.exe, which ends its lines in CR LF: the same records.
crlf=$PWD/$out/crlf && rm -rf "$crlf" && mkdir -p "$crlf/bin" && cp build/line-session/fw.bin "$crlf/"
printf '#!/bin/bash\n%q "$@" | sed "s/$/\\r/"\n' "$(command -v jq)" >"$crlf/bin/jq" && chmod +x "$crlf/bin/jq"
printf 'C8:47:8C:1A:2B:3C\r\n' >"$crlf/units.txt"
(cd "$crlf" && PATH=$crlf/bin:$PATH TAVO_OTA=$1/build/native/tools/tavo-ota TAVO_OTA_OPTIONS='--scanners 1' \
  bash "$1/docs/line.sh" fw.bin units.txt >crlf.log 2>&1) || bad "the script with a CR LF jq: $(tail -3 "$crlf/crlf.log")"
ls "$crlf"/records/*/lines.jsonl >/dev/null 2>&1 || bad "the script with a CR LF jq kept no lines: $(ls "$crlf/records")"
if [ $failures -ne 0 ]; then
  echo "--- session:"; cat "$out/session.log"; echo "--- its standard error:"; tail -20 "$out/session.err"
  exit 1
fi
echo "OK: the README's line script and session ran as written"
