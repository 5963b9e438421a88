#!/usr/bin/env bash
# planted.sh PLANTED_DLL PROBE EXE MODE [NAME...] [-- ARG...]: the exe, in a folder of its own,
# beside a copy of PLANTED_DLL under the name of every DLL it loads, with Wine told to prefer a
# DLL found there (as Windows does for every DLL that is not a KnownDLL). MODE self-test runs
# "EXE --self-test"; MODE window starts "EXE ARG...", waits for the painted main window and closes
# it (after its first device listing); MODE command runs the console program "EXE ARG..." to its
# end. Neither may load any of the planted DLLs: each writes
# "<its path>.loaded" when loaded.
#
# The names are the exe's import table and the DLL names in its code (what it passes to
# LoadLibraryExW), less the KnownDLLs: Windows never looks for those beside the exe, while Wine
# does not know KnownDLLs at all (measured: a planted user32.dll is taken), so planting them here
# would test Wine, not the program. The NAMEs given must be among those planted. PROBE, which
# loads DLLs by bare name without restricting anything, shows first that each planted DLL would
# be taken.
set -u
source "$(dirname "$0")/gui.sh"
scripts="$(dirname "$0")/../../scripts"
planted_dll=$1 probe=$2 exe=$3 mode=$4
shift 4
expected=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do expected+=("$1"); shift; done
[ $# -gt 0 ] && shift
[ "$mode" = window ] && need_display
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}

dir="$TAVO_BUILD/planted/$(basename "$exe" .exe)-$mode"
rm -rf "$dir"
mkdir -p "$dir"
cp "$exe" "$probe" "$dir/"
exe="$dir/$(basename "$exe")"
probe="$dir/$(basename "$probe")"

markers() { find "$dir" -name '*.loaded' -printf '%f\n' | sed 's/\.loaded$//' | sort | tr '\n' ' '; }
fail() {
  echo "FAIL: $*"
  [ -n "$(markers)" ] && echo "loaded from beside the exe: $(markers)"
  [ -n "${prog_pid:-}" ] && kill "$prog_pid" 2>/dev/null
  exit 1
}

loaded_names() {
  { "$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p'
    strings -el "$exe"
    strings -a "$exe"
  } | tr -d '\r' | grep -iE '^[a-z0-9_.-]+\.dll$' | tr '[:upper:]' '[:lower:]' | sort -u
}
mapfile -t names < <(comm -23 <(loaded_names) <(bash "$scripts/check-imports.sh" --known | sort -u))
[ ${#names[@]} -gt 0 ] || fail "no DLL name found in $exe"
for want in "${expected[@]}"; do
  [[ " ${names[*]} " == *" $want "* ]] || fail "$want is not among the names found: ${names[*]}"
done
overrides=$WINEDLLOVERRIDES
for n in "${names[@]}"; do
  cp "$planted_dll" "$dir/$n"
  overrides="$overrides;${n%.dll}=n,b"
done
export WINEDLLOVERRIDES=$overrides
echo "planted beside $(basename "$exe"): ${names[*]}"

# The control: a program that does not restrict its DLL search takes every one of them.
"$WINE" "$probe" "${names[@]}" </dev/null >/dev/null 2>&1
for n in "${names[@]}"; do
  [ -f "$dir/$n.loaded" ] || fail "a plain LoadLibraryW does not take the planted $n: the test would prove nothing"
done
# Every marker, also of a name that starts with a dot (the strings search may take the character of
# the data just before a name with it, ".imm32.dll"), which a shell glob would leave behind.
find "$dir" -name '*.loaded' -delete

case "$mode" in
  self-test)
    timeout 20 "$WINE" "$exe" --self-test </dev/null >/dev/null 2>&1
    got=$?
    [ "$got" -eq 0 ] || fail "exit status $got, want 0"
    ;;
  window)
    start_program "$exe" "$@"
    id=$(wait_window '^SORNVAL TAVO OTA UPGRADE v1\.1\.6$') || fail "no main window"
    wait_painted "$id" || fail "the main window is not painted"
    close_main "$id" || fail "still running after the close box was clicked"
    [ "$prog_status" -eq 0 ] || fail "exit status $prog_status, want 0"
    ;;
  command)
    timeout 60 "$WINE" "$exe" "$@" </dev/null >/dev/null 2>&1
    got=$?
    [ "$got" -lt 124 ] || fail "the command did not end (status $got)"
    ;;
  *) fail "unknown mode $mode" ;;
esac
[ -z "$(markers)" ] || fail "a planted DLL was loaded"
echo "$mode: none of the planted DLLs was loaded"
