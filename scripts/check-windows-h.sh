#!/usr/bin/env bash
# Only the Windows side (src/win) may include <windows.h> or other Win32 headers.
cd "$(dirname "$0")/.."
bad=$(grep -rlE '#\s*include\s*[<"](windows|winuser|wingdi|commctrl|commdlg|shellapi|roapi|winstring|cfgmgr32|objbase|combaseapi)\.h[>"]' \
      src tools tests 2>/dev/null | grep -v '^src/win/' | grep -v '^tests/win/')
if [ -n "$bad" ]; then
  echo "Win32 headers included outside src/win:"
  echo "$bad"
  exit 1
fi
echo "Win32 headers: only in src/win"
