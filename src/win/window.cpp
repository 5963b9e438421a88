#include "win/window.h"

#include "app/commands.h"
#include "app/controls.h"
#include "app/handle.h"
#include "base/clock.h"
#include "win/links.h"
#include "win/look.h"
#include "win/seam.h"
#include "win/shell.h"
#include "win/ui.h"

namespace tavo {

extent windowSize() {
  const extent client = clientSize(shell().dpi);
  RECT r{0, 0, client.w, client.h};
  AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
  return {r.right - r.left, r.bottom - r.top};
}

namespace {

void onCommandMessage(WPARAM wparam) {
  const int id = LOWORD(wparam);
  const int notification = HIWORD(wparam);
  // The link buttons open the targets this program was built with.
  if (isLinkButton(id)) {
    if (notification == note::clicked) {
      if (const std::string target = linkTarget(id); !target.empty()) openSupport(target);
    }
    return;
  }
  tavo::onCommand(id, notification);
}

void onDestroy(HWND window) {
  KillTimer(window, kUiTimer);
  deleteFonts();
  deleteBrushes();
  windowsUi().clear();
  shell().mainWindow = nullptr;
  PostQuitMessage(0);
}

}  // namespace

LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      onCommandMessage(wparam);
      return 0;
    case WM_TIMER:
      handleEvents();
      updateSearchRings(clock().now());
      return 0;
    case WM_CLOSE:
      if (closeRequested()) DestroyWindow(window);
      return 0;
    case WM_QUERYENDSESSION:
      return endSessionAllowed() ? 1 : 0;
    case WM_DESTROY:
      onDestroy(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers the whole client area
    case WM_PAINT:
      paintWindow(window);
      return 0;
    case WM_DRAWITEM:
      if (drawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam))) return TRUE;
      break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(
          controlColor(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam), message));
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace tavo
