#!/usr/bin/env bash
# old_windows.sh PEEK PROGRAM CLI: on a Windows older than 10 version 1709 the program says so in one
# box, opens no main window and ends with exit status 1; tavo-ota.exe refuses scan and update with
# exit status 1 and still runs the commands that need no Bluetooth. Wine reports Windows 8.1
# (6.3.9600) through RtlGetVersion to copies of the programs under names of their own.
set -u
source "$(dirname "$0")/gui.sh"
need_display

peek=$1 program=$2 cli=$3
dir="$TAVO_BUILD/old-windows"
rm -rf "$dir"
mkdir -p "$dir"
cp "$program" "$dir/tavo-old-windows.exe"
cp "$cli" "$dir/tavo-ota-old-windows.exe"
keys=()
for exe in tavo-old-windows.exe tavo-ota-old-windows.exe; do
  keys+=("HKCU\\Software\\Wine\\AppDefaults\\$exe")
  "$WINE" reg add "${keys[-1]}" /v Version /d win81 /f >/dev/null 2>&1 || die "reg add ${keys[-1]}"
done
cleanup() { for k in "${keys[@]}"; do "$WINE" reg delete "$k" /f >/dev/null 2>&1; done; }
trap cleanup EXIT

refusal='Эта версия Windows не поддерживается: Windows 6.3, сборка 9600.'
needed='Для обновления по Bluetooth LE нужна Windows 10 версии 1709 (сборка 16299) или новее.'

start_program "$dir/tavo-old-windows.exe"
wait_window '^SORNVAL TAVO OTA UPGRADE$' >/dev/null || die "no message box"
sleep 0.2
[ -z "$(xdotool search --name '^SORNVAL TAVO OTA UPGRADE v' 2>/dev/null)" ] || die "a main window was shown"
text=$("$WINE" "$peek" | tr -d '\r')
grep -qF "$refusal" <<<"$text" || die "the box says: $text"
grep -qF "$needed" <<<"$text" || die "the box says: $text"
xdotool key Return
wait_exit || die "still running after the box was answered"
[ "$prog_status" -eq 1 ] || die "exit status $prog_status, want 1"
echo "the program: one box naming Windows 10 version 1709, exit status 1"

for command in "scan --seconds 1" "update $dir/none.bin --yes"; do
  # shellcheck disable=SC2086
  err=$(timeout 20 "$WINE" "$dir/tavo-ota-old-windows.exe" $command 2>&1 >/dev/null </dev/null)
  status=$?
  err=${err//$'\r'/}
  [ "$status" -eq 1 ] || die "tavo-ota.exe $command: exit status $status, want 1 ($err)"
  grep -qF "tavo-ota: $refusal" <<<"$err" || die "tavo-ota.exe $command says: $err"
done
printf 'TAVO' >"$dir/four.bin"
out=$(timeout 20 "$WINE" "$dir/tavo-ota-old-windows.exe" checksum "$dir/four.bin" 2>&1 </dev/null)
status=$?
[ "$status" -eq 0 ] || die "tavo-ota.exe checksum: exit status $status ($out)"
echo "tavo-ota.exe: scan and update refused with exit status 1, checksum runs"
