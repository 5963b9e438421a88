#!/usr/bin/env bash
# Only the Windows side (src/win) may include <windows.h> or other Win32 headers.
cd "$(dirname "$0")/.."
headers='windows|winuser|wingdi|commctrl|commdlg|shellapi|uxtheme|winver|imm|roapi|winstring|inspectable|cfgmgr32|devpkey|bcrypt|wincodec|objbase|combaseapi'
bad=$(grep -rlE "#\s*include\s*[<\"]($headers)\.h[>\"]" src tools tests bench fuzz 2>/dev/null |
      grep -v '^src/win/' | grep -v '^tests/win/')
if [ -n "$bad" ]; then
  echo "Win32 headers included outside src/win:"
  echo "$bad"
  exit 1
fi
echo "Win32 headers: only in src/win"
