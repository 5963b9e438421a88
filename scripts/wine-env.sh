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
  # Wine's default theme keeps drawing a control in its own style after the program's
  # SetWindowTheme(L"", L"") (the progress bar stays blue on white whatever colours it is given),
  # where Windows drops the visual style; without a theme Wine draws it as Windows does.
  if grep -q '^"ThemeActive"="1"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    HOME="$TAVO_BUILD" DISPLAY= "$WINE" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' \
      /v ThemeActive /d 0 /f >/dev/null 2>&1 || true
  fi
  "$WINESERVER" -p 2>/dev/null || true  # already running for this prefix: keep it
  DISPLAY= "$WINE" wineboot >/dev/null 2>&1 || true
}

wine_down() { "$WINESERVER" -k 2>/dev/null || true; }
