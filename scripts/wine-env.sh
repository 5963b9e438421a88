# Sourced by the scripts that run Windows programs under Wine: a prefix of our own inside the
# build folder, no debugger dialogs, no Mono/Gecko prompts.
: "${TAVO_BUILD:=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}"
export WINEPREFIX="$TAVO_BUILD/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
export WINE=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# Makes the prefix once (without a display) and starts a persistent wine server for this run.
wine_up() {
  mkdir -p "$TAVO_BUILD"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    HOME="$TAVO_BUILD" DISPLAY= "$WINE" wineboot -i >/dev/null 2>&1 || true
    "$WINESERVER" -w
    # Without a window manager, unmanaged windows avoid a ~2 s stall in DestroyWindow.
    HOME="$TAVO_BUILD" DISPLAY= "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    "$WINESERVER" -w
  fi
  "$WINESERVER" -p 2>/dev/null || true  # already running for this prefix: keep it
  DISPLAY= "$WINE" wineboot >/dev/null 2>&1 || true
  # The programs run on Windows 10 version 1709 or later and refuse anything older (RtlGetVersion);
  # Wine 8 makes a new prefix a Windows 7 one. Also for a prefix made before this line existed.
  HOME="$TAVO_BUILD" DISPLAY= "$WINE" reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1 || true
}

wine_down() { "$WINESERVER" -k 2>/dev/null || true; }

# wine_theme on|off: Wine's visual theme for the programs started from now on. Wine's default
# theme keeps drawing a control in its own style after the program's SetWindowTheme(L"", L"") (the
# progress bar stays blue on white whatever colours it is given), where Windows drops the visual
# style; without the theme Wine draws it as Windows does. The tests that look at colours switch it
# off for their run and on again after it: with the theme off Wine's own DLLs load uxtheme.dll
# differently (measured: from the program's folder, which the planted-DLL tests refuse).
wine_theme() {
  HOME="$TAVO_BUILD" DISPLAY= "$WINE" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' \
    /v ThemeActive /d "$([ "$1" = off ] && echo 0 || echo 1)" /f >/dev/null 2>&1 || true
}
