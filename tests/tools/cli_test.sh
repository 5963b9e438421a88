#!/usr/bin/env bash
# End-to-end checks of the tavo-ota command line: cli_test.sh TAVO_OTA WORKDIR (update|refusals|barcodes|interactive|interrupt)
set -u
tool=$1
work=$2
mode=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
bad() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ "$mode" = update ]; then
  for size in 1 256 257 4096 4097 1048576; do
    f="img_$size.bin"
    "$tool" make-sample "$f" "$size" --seed "$size" || { bad "make-sample $size"; continue; }
    [ "$(stat -c %s "$f")" = "$size" ] || bad "$size: sample has the wrong size"
    "$tool" update "$f" --yes >"update_$size.txt" 2>"update_$size.err"
    rc=$?
    [ $rc -eq 0 ] || bad "$size: update exit $rc: $(tail -3 "update_$size.txt") $(cat "update_$size.err")"
    "$tool" checksum "$f" >"sum_$size.txt" || bad "$size: checksum failed"
    want=$(sed -n 's/^reboot checksum: \(0x[0-9A-F]\{8\}\)$/\1/p' "sum_$size.txt")
    sent=$(sed -n 's/.*  CRC32 (TAVO): \(0x[0-9A-F]\{8\}\)$/\1/p' "update_$size.txt")
    got=$(sed -n 's/^module reboot checksum: \(0x[0-9A-F]\{8\}\) length: [0-9]* matched: yes$/\1/p' "update_$size.txt")
    [ -n "$want" ] || bad "$size: no checksum printed"
    [ "$sent" = "$want" ] || bad "$size: logged checksum '$sent' != '$want'"
    [ "$got" = "$want" ] || bad "$size: module saw '$got' != '$want'"
    [ "$(sed -n 's/^length: //p' "sum_$size.txt")" = "$size" ] || bad "$size: length"
    grep -qx 'module flash equals image: yes' "update_$size.txt" || bad "$size: flash differs"
    [ "$size" -gt 256 ] || [ "$want" = 0x00000000 ] || bad "$size: checksum of a short image must be 0"
    if command -v sha256sum >/dev/null; then
      digest=$(sha256sum "$f" | cut -d' ' -f1)
      grep -qx "sha256: $digest" "sum_$size.txt" || bad "$size: sha256 differs from sha256sum"
      grep -q "  BIN SHA-256: $digest\$" "update_$size.txt" || bad "$size: logged sha256 differs"
    fi
    grep -Eq '^[0-9]{2}:[0-9]{2}:[0-9]{2}  OTA: передача завершена' "update_$size.txt" || bad "$size: no stamped end line"
    grep -q '\[##############################\] 100% Команда REBOOT отправлена' "update_$size.txt" || bad "$size: no final bar"
  done
  # The link options reach the simulated GATT link: MTU 23 carries 11 bytes a frame; a fault
  # that stops the notifications mid-write fails with flash touched.
  "$tool" make-sample small.bin 30000 || bad "make-sample small"
  "$tool" update small.bin --yes --mtu 23 --latency 15 >mtu.txt 2>&1 || bad "update at MTU 23: $(tail -3 mtu.txt)"
  grep -q 'payload: 11' mtu.txt || bad "MTU 23 did not give payload 11"
  "$tool" update small.bin --yes --fault notify-stops >fault.txt 2>&1
  [ $? -eq 3 ] || bad "a link that stopped after erasing did not exit 3"
  grep -q '^FAILED after erasing began: .*; the module needs a new update$' fault.txt || bad "stopped link: $(tail -1 fault.txt)"
  "$tool" update small.bin --yes --fault hang >hang.txt 2>&1
  [ $? -eq 1 ] || bad "a hang before erasing did not exit 1"
  grep -q 'ТАЙМ-АУТ подготовки OTA (35 с без продвижения): ' hang.txt || bad "no watchdog line: $(tail -3 hang.txt)"
  grep -qx 'module flash untouched' hang.txt || bad "the hang touched the flash"
  "$tool" update small.bin --fault no-such-fault >/dev/null 2>unknown.txt
  [ $? -eq 2 ] || bad "an unknown fault was not refused"
  grep -q 'see tavo-ota faults' unknown.txt || bad "an unknown fault does not point to tavo-ota faults"
  "$tool" faults >faults.txt || bad "faults failed"
  grep -q '^hang  ' faults.txt || bad "the catalogue lists no hang"
  [ "$(wc -l <faults.txt)" -gt 50 ] || bad "the catalogue has only $(wc -l <faults.txt) lines"
  # The same file gives the same sample.
  "$tool" make-sample a.bin 5000 && "$tool" make-sample b.bin 5000 && cmp -s a.bin b.bin || bad "make-sample is not deterministic"
fi

if [ "$mode" = refusals ]; then
  : >empty.bin
  truncate -s 67108865 over.bin
  truncate -s 67108864 full.bin
  mkdir dir.bin
  head -c 100 /dev/zero >fw.txt
  mkfifo pipe.bin
  head -c 100 /dev/zero >real.bin && ln -s real.bin link.bin
  for pair in "missing.bin:not found" "empty.bin:empty" "over.bin:larger than 64 MiB" "dir.bin:a directory" \
              "fw.txt:not a .bin file" "pipe.bin:not a regular file"; do
    f=${pair%%:*}
    why=${pair#*:}
    for verb in update checksum; do
      "$tool" "$verb" "$f" >out.txt 2>err.txt
      rc=$?
      [ $rc -eq 2 ] || bad "$verb $f: exit $rc"
      [ ! -s out.txt ] || bad "$verb $f: printed $(cat out.txt)"
      [ "$(cat err.txt)" = "tavo-ota: $f: $why" ] || bad "$verb $f: said '$(cat err.txt)'"
    done
  done
  "$tool" checksum link.bin >out.txt || bad "a link to a good image refused: $(cat out.txt)"
  "$tool" checksum full.bin >out.txt || bad "64 MiB refused"
  grep -qx 'length: 67108864' out.txt || bad "64 MiB length"
  "$tool" checksum full.bin >/dev/full 2>err.txt && bad "a failed write of the output gave exit 0"
  "$tool" >/dev/null 2>&1 && bad "no arguments accepted"
  "$tool" update >/dev/null 2>&1 && bad "update without a file accepted"
  "$tool" frobnicate x.bin >/dev/null 2>&1 && bad "unknown command accepted"
  # A report is strict JSON whatever bytes the image's name has.
  "$tool" make-sample "$(printf 'lat\xe9.bin')" 300 || bad "make-sample of a Latin-1 name"
  "$tool" update "$(printf 'lat\xe9.bin')" --yes --quiet --report latin.json >/dev/null || bad "update of a Latin-1 name"
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1], encoding="utf-8")); assert "\ufffd" in r["file"]["path"], r["file"]["path"]' \
    latin.json || bad "the report of a Latin-1 name is no strict JSON"
  # ...and whatever control characters its tag has: a JSON reader gets the tag back as given.
  tag=$(printf 'SN\001\t7"\\\037\177\r\nend')
  "$tool" update "$(printf 'lat\xe9.bin')" --yes --quiet --tag "$tag" --report tag.json >/dev/null || bad "update with a tag"
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1], encoding="utf-8")); assert r["tag"] == sys.argv[2], repr(r["tag"])' \
    tag.json "$tag" || bad "the report does not give the tag back: $(grep '"tag"' tag.json)"
fi

# Ctrl+C, SIGTERM and a reader that goes away, on a real-time update (the simulated world paced
# to the wall clock, five times faster: the second Ctrl+C's 5 s are the wall clock's all the same):
# the report and the exit status always tell what became of the module. The runs that are stopped
# while flashing go to the scanner by its address, without the search (it is the Ctrl+C before
# erasing that meets the search), and their image is long enough that they are still writing when
# the signals come.
if [ "$mode" = interrupt ]; then
  export TAVO_SIM_SPEED=5
  "$tool" make-sample fw.bin 30000 || bad "make-sample"
  "$tool" make-sample long.bin 500000 || bad "make-sample long"
  scanner=C8:47:8C:1A:2B:3C
  # Waits until FILE holds TEXT (at most 60 s).
  await() { for _ in $(seq 1 1200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done; return 1; }
  # A top-level field of a report (the report puts each on a line of its own, two blanks in).
  field() { sed -n "s/^  \"$2\": \"\{0,1\}\([^\",]*\)\"\{0,1\},\{0,1\}\$/\1/p" "$1"; }

  # Before erasing: the first Ctrl+C ends the run, flash untouched.
  "$tool" update fw.bin --yes --real-time --report early.json >early.out 2>early.err &
  pid=$!
  await early.out 'Поиск BLE (active scan)' || bad "the search did not start: $(tail -3 early.out)"
  kill -INT $pid
  wait $pid
  rc=$?
  [ $rc -eq 1 ] || bad "Ctrl+C during the search: exit $rc"
  [ "$(field early.json outcome)" = not-updated ] || bad "Ctrl+C during the search: $(field early.json outcome)"
  [ "$(field early.json interrupted)" = true ] || bad "Ctrl+C during the search: not marked interrupted"

  # While flashing: one Ctrl+C warns and the update goes on; a second within 5 s stops it at a
  # frame boundary: exit 3, the report says so.
  "$tool" update long.bin --yes --real-time --address $scanner --report write.json >write.out 2>write.err &
  pid=$!
  await write.out 'Стирание Flash. Не выключайте сканер.' || bad "no erase: $(tail -3 write.out)"
  kill -INT $pid
  await write.err 'Press Ctrl+C again within 5 s to stop' || bad "no warning after the first Ctrl+C: $(cat write.err)"
  kill -0 $pid 2>/dev/null || bad "the first Ctrl+C during the erase ended the run"
  kill -INT $pid
  wait $pid
  rc=$?
  [ $rc -eq 3 ] || bad "two Ctrl+C while flashing: exit $rc"
  [ "$(field write.json outcome)" = failed-after-erase ] || bad "two Ctrl+C: $(field write.json outcome)"
  [ "$(field write.json interrupted)" = true ] || bad "two Ctrl+C: not marked interrupted"
  grep -q 'обновление прервано: прервано оператором (Ctrl+C)' write.out || bad "the log does not say it was interrupted"
  grep -q 'WinRT: освобождение GATT-ресурсов — завершено' write.out || bad "the link was not closed"

  # A reader that goes away changes nothing of the update...
  "$tool" update fw.bin --yes --report piped.json | head -1 >/dev/null
  rc=${PIPESTATUS[0]}
  [ $rc -eq 0 ] || bad "a closed pipe: exit $rc"
  [ "$(field piped.json outcome)" = updated ] || bad "a closed pipe: $(field piped.json outcome)"
  # ...and SIGTERM to a run whose output nobody reads any more still ends it cleanly, at a frame
  # boundary, as failed after erasing, never killed: the reader goes away once erasing began.
  mkfifo term.pipe
  grep -q -m1 'Стирание Flash. Не выключайте сканер.' <term.pipe &
  reader=$!
  "$tool" update long.bin --yes --real-time --address $scanner --report term.json >term.pipe 2>term.err &
  pid=$!
  wait $reader || bad "the run never erased: $(cat term.err)"
  kill -TERM $pid
  wait $pid
  rc=$?
  [ "$(field term.json outcome):$rc" = failed-after-erase:3 ] ||
    bad "SIGTERM with stdout closed: exit $rc, report $(field term.json outcome)"
  [ "$(field term.json interrupted)" = true ] || bad "SIGTERM: not marked interrupted"
  grep -q 'обновление прервано: программа завершается' term.json || bad "SIGTERM: the report's log does not say why"

  # Killed outright once a station's first unit has ended: that unit's report and a summary that
  # lists it stay, whole, beside nothing half-written under a record's name.
  "$tool" update fw.bin --yes --real-time --all --scanners 3 --parallel 1 --report-dir killed >kill.out 2>kill.err &
  pid=$!
  first=
  for _ in $(seq 1 1200); do
    first=$(ls killed/*/C8-47-8C-1A-2B-3C.json 2>/dev/null) && [ -n "$first" ] && break
    sleep 0.05
  done
  kill -KILL $pid
  wait $pid 2>/dev/null
  if [ -z "$first" ]; then
    bad "no unit's report before the kill: $(tail -3 kill.out)"
  else
    run=$(dirname "$first")
    python3 - "$run" <<'PY' || bad "the records of the killed run: $(ls "$run")"
import json, pathlib, sys
run = pathlib.Path(sys.argv[1])
records = {p.name: json.loads(p.read_text(encoding="utf-8")) for p in run.glob("*.json")}
unit = records["C8-47-8C-1A-2B-3C.json"]
assert unit["outcome"] == "updated" and unit["run"] == run.name, unit["outcome"]
summary = records["summary.json"]
assert summary["complete"] is False and summary["exitStatus"] is None, summary
assert [u["mac"] for u in summary["units"]][:1] == ["C8:47:8C:1A:2B:3C"], summary["units"]
assert all(u["outcome"] in ("updated",) for u in summary["units"]), summary["units"]
PY
  fi
fi

if [ "$mode" = barcodes ]; then
  for t in zbarimg rsvg-convert identify convert; do
    command -v $t >/dev/null || bad "$t is not installed (scripts/deps.sh)"
  done
  reads() { zbarimg --raw -q "$1" 2>/dev/null | sort | tr '\n' ' '; }
  "$tool" barcodes art >list.txt || bad "barcodes failed"
  [ "$(wc -l <list.txt)" = 8 ] || bad "barcodes wrote $(wc -l <list.txt) files"
  for f in art/sornval-mark.png art/SORNVAL_CODE128_SX32.svg art/SORNVAL_CODE128_A4.svg; do
    grep -qxF "$f" list.txt || bad "$f not listed"
  done
  # An independent reader must read each exported symbol as its code: the PNG as it is, the SVG
  # as rsvg-convert draws it at a printer's 300 dpi.
  for code in SX32 SX0F SX00; do
    f="art/SORNVAL_CODE128_$code.png"
    [ -s "$f" ] || { bad "$f missing"; continue; }
    [ "$(stat -c %s "$f")" -lt 102400 ] || bad "$f is $(stat -c %s "$f") bytes"
    [ "$(reads "$f")" = "$code " ] || bad "$f reads as '$(reads "$f")'"
    # Printed at 100 %, eight pixels (a module) are 0.30 mm.
    read -r res unit <<<"$(identify -format '%x %U' "$f")"
    [ "$unit" = PixelsPerCentimeter ] || bad "$f: resolution unit '$unit'"
    [ "$(awk -v r="$res" 'BEGIN { printf "%.4f", 80 / r }')" = 0.3000 ] || bad "$f: module $res px/cm"
    s="art/SORNVAL_CODE128_$code.svg"
    rsvg-convert -d 300 -p 300 "$s" -o "$s.png" || { bad "$s does not render"; continue; }
    [ "$(reads "$s.png")" = "$code " ] || bad "$s reads as '$(reads "$s.png")'"
    # 34.5 mm at 300 dpi
    [ "$(identify -format %w "$s.png")" -ge 407 ] && [ "$(identify -format %w "$s.png")" -le 408 ] ||
      bad "$s is $(identify -format %w "$s.png") px wide at 300 dpi"
  done
  [ "$(stat -c %s art/sornval-mark.png)" -lt 102400 ] || bad "the mark is $(stat -c %s art/sornval-mark.png) bytes"
  # The A4 sheet: the three symbols, top to bottom in the order the operator scans them.
  sheet=art/SORNVAL_CODE128_A4.svg
  if rsvg-convert -d 300 -p 300 "$sheet" -o sheet.png; then
    [ "$(identify -format '%wx%h' sheet.png)" = 2481x3508 ] || bad "sheet is $(identify -format '%wx%h' sheet.png) at 300 dpi"
    [ "$(reads sheet.png)" = "SX00 SX0F SX32 " ] || bad "sheet reads as '$(reads sheet.png)'"
    third=$(($(identify -format %h sheet.png) / 3))
    i=0
    for code in SX32 SX0F SX00; do
      convert sheet.png -crop "x$third+0+$((i * third))" +repage "third_$i.png"
      [ "$(reads "third_$i.png")" = "$code " ] || bad "third $i of the sheet reads as '$(reads "third_$i.png")'"
      i=$((i + 1))
    done
  else
    bad "$sheet does not render"
  fi
  for text in 'Установите курсор в поле и считайте SX32.' \
      'Считайте SX0F. После подтверждения программа удалит сопряжение выбранного сканера из Windows.' \
      'Отсканируйте SX00 (Bluetooth Keyboard) и подтвердите переключение.'; do
    grep -qF "aria-label=\"$text\"" "$sheet" || bad "the sheet lacks '$text'"
  done
fi

if [ "$mode" = interactive ]; then
  # The start question on the terminal; the BIN shrinks while it waits and the answer is y: the
  # update sends the bytes checked before the question, and the module holds them.
  "$tool" make-sample fw.bin 3000 || bad "make-sample"
  mkfifo answer
  "$tool" update fw.bin <answer >out.txt 2>&1 &
  pid=$!
  exec 3>answer
  for _ in $(seq 1 200); do grep -q 'Начать обновление? \[y/N\]' out.txt 2>/dev/null && break; sleep 0.05; done
  grep -q 'Начать обновление? \[y/N\]' out.txt || bad "no start question: $(tail -3 out.txt)"
  truncate -s 2999 fw.bin
  echo y >&3
  exec 3>&-
  wait $pid
  rc=$?
  [ $rc -eq 0 ] || bad "a BIN changed after its check gave exit $rc"
  grep -q 'module flash equals image: yes' out.txt || bad "changed BIN: $(tail -3 out.txt)"
  grep -q 'module reboot checksum: .* length: 3000 matched: yes' out.txt || bad "changed BIN: $(tail -3 out.txt)"
fi

[ $failures -eq 0 ] && echo "OK ($mode)"
exit $((failures > 0))
