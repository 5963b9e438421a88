#include "win/window.h"

#include "app/commands.h"
#include "app/controls.h"
#include "app/handle.h"
#include "app/preparation_flow.h"
#include "app/session.h"
#include "app/system_events.h"
#include "base/clock.h"
#include "win/dpi.h"
#include "win/rings.h"
#include "win/front.h"
#include "win/seam.h"
#include "win/shell.h"
#include "win/shutdown.h"
#include "win/theme.h"
#include "win/ui.h"
#include "win/warning.h"

namespace tavo {

namespace {

// What the barcode areas show is the preparation flow's to say (it repaints them on a change).
windowPaint background() {
  const scannerSession& s = windowSession();
  return {.dpi = shell().dpi,
          .currentPage = s.app.currentPage,
          .paired = s.prep.paintedPaired,
          .nextCode = s.prep.paintedCode};
}

buttonPaint buttons() {
  return {.dpi = shell().dpi,
          .currentPage = windowSession().app.currentPage,
          .fonts = &paintFonts(),
          .bleRing = &rings().bleRing,
          .pairRing = &rings().pairRing};
}

void onDestroy(HWND window) {
  KillTimer(window, kUiTimer);
  syncShutdownReason(window, windowSession(), true);
  deleteFonts();
  deleteBrushes();
  windowsUi().clear();
  shell().mainWindow = nullptr;
  PostQuitMessage(0);
}

}  // namespace

LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND: onCommand(windowSession(), LOWORD(wparam), HIWORD(wparam)); return 0;
    case WM_TIMER:
      handleEvents(windowSession());
      syncOtaWarning(windowSession());
      updateSearchRings(clock().now());
      syncShutdownReason(window, windowSession());
      return 0;
    case WM_CLOSE:
      if (closeRequested(windowSession())) DestroyWindow(window);
      return 0;
    case WM_QUERYENDSESSION:
      syncShutdownReason(window, windowSession());
      return endSessionAllowed(windowSession(), uint32_t(lparam)) ? 1 : 0;
    case WM_ENDSESSION:
      // The session ends after this returns, whatever the program answered before.
      if (wparam) sessionEnding(windowSession(), uint32_t(lparam));
      return 0;
    case WM_POWERBROADCAST:
      if (wparam == PBT_APMSUSPEND) systemSuspending(windowSession());
      if (wparam == PBT_APMRESUMEAUTOMATIC) systemResumed(windowSession());
      return TRUE;
    case WM_DPICHANGED: onDpiChanged(window, HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam)); return 0;
    case WM_GETDPISCALEDSIZE: *reinterpret_cast<SIZE*>(lparam) = dpiScaledSize(window, int(wparam)); return TRUE;
    case WM_DESTROY: onDestroy(window); return 0;
    case WM_ERASEBKGND: return 1;  // WM_PAINT covers the whole client area
    case WM_PAINT: paintWindow(window, background()); return 0;
    case WM_DRAWITEM:
      if (drawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam), buttons())) return TRUE;
      break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(
          controlColor(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam), message));
    default: break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace tavo
