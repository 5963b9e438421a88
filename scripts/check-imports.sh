#!/usr/bin/env bash
# check-imports.sh EXE...: every DLL in each executable's import table (delay-loaded ones too) must
# be a KnownDLL; fails naming each other DLL. check-imports.sh --known prints the allowed names.
#
# Windows resolves the import table before the program's entry runs, in the default search order,
# which looks in the exe's own folder first, except for the KnownDLLs
# (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs), which always come from
# System32. Any other DLL the program needs is loaded at run time from System32 only
# (src/win/dlls.h). The list holds the registry key's names on Windows 10 and 11; the loader's
# \KnownDlls directory holds more (their dependencies, such as cfgmgr32 and bcrypt), but those
# differ between versions and builds, so nothing here relies on them. comctl32 is not listed
# either, although the manifest takes it from the side-by-side store: as it starts it loads
# uxtheme.dll by bare name (under Wine, measured), so it is loaded at run time like the others.
set -euo pipefail

known=(advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32 msctf
       msvcrt normaliz nsi ntdll ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32
       shlwapi user32 wldap32 ws2_32)

if [ "${1:-}" = --known ]; then
  printf '%s.dll\n' "${known[@]}"
  exit 0
fi
if [ $# -eq 0 ]; then
  echo "usage: check-imports.sh EXE... | --known" >&2
  exit 2
fi

objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
status=0
for exe in "$@"; do
  dump=$("$objdump" -p "$exe") || { echo "$exe: cannot read its headers"; status=1; continue; }
  mapfile -t dlls < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr -d '\r')
  if [ ${#dlls[@]} -eq 0 ]; then
    echo "$exe: no import table found"
    status=1
    continue
  fi
  bad=()
  for dll in "${dlls[@]}"; do
    name=$(tr '[:upper:]' '[:lower:]' <<<"${dll%.[dD][lL][lL]}")
    [[ " ${known[*]} " == *" $name "* ]] || bad+=("$dll")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    for dll in "${bad[@]}"; do
      echo "$exe: imports $dll, which is not a KnownDLL: load it at run time from System32 (src/win/dlls.h)"
    done
    status=1
  else
    echo "$(basename "$exe"): imports only KnownDLLs: ${dlls[*]}"
  fi
done
exit $status
