#include "win/dpi.h"

#include "app/session.h"
#include "win/front.h"
#include "win/paint.h"
#include "win/shell.h"
#include "win/theme.h"
#include "win/ui.h"

namespace tavo {
namespace {

// Windows 10 version 1607 and later. Taken at run time rather than imported, so that an older
// Windows still starts the program far enough to be told plainly that it is too old.
template <class F>
F user32(const char* name) {
  HMODULE m = GetModuleHandleW(L"user32.dll");
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

}  // namespace

std::optional<int> windowDpi(HWND window) {
  static const auto get = user32<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  const UINT d = get ? get(window) : 0;
  if (d == 0) return std::nullopt;
  return int(d);
}

int layoutDpi(int monitorDpi, extent screen) {
  return screenFitDpi(acceptedDpi(uint32_t(monitorDpi)), screen.w, screen.h);
}

extent monitorScreen(const RECT& around) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (!GetMonitorInfoW(MonitorFromRect(&around, MONITOR_DEFAULTTONEAREST), &mi))
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return {mi.rcMonitor.right - mi.rcMonitor.left, mi.rcMonitor.bottom - mi.rcMonitor.top};
}

extent outerSizeAt(int layout, int frame) {
  using adjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = user32<adjustForDpi>("AdjustWindowRectExForDpi");
  const extent client = clientSize(layout);
  RECT r{0, 0, client.w, client.h};
  if (adjust && adjust(&r, kWindowStyle, FALSE, 0, UINT(frame))) return {r.right - r.left, r.bottom - r.top};
  const outerSize o = windowSize(layout);
  return {o.width, o.height};
}

bool applyLayoutDpi(HWND window, int layout) {
  if (layout == shell().dpi) return true;
  if (!rescaleArtwork(layout)) {
    (void)rescaleArtwork(shell().dpi);  // as it was
    return false;
  }
  shell().dpi = layout;
  windowSession().app.dpi = layout;
  rescaleUI();
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  return true;
}

void onDpiChanged(HWND window, int monitorDpi, const RECT& suggested) {
  const int layout = layoutDpi(monitorDpi, monitorScreen(suggested));
  (void)applyLayoutDpi(window, layout);
  constexpr UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (shell().dpi == acceptedDpi(uint32_t(monitorDpi))) {
    SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, flags);
    return;
  }
  const extent size = outerSizeAt(shell().dpi, monitorDpi);
  SetWindowPos(window, nullptr, suggested.left, suggested.top, size.w, size.h, flags);
}

SIZE dpiScaledSize(HWND window, int monitorDpi) {
  RECT at{};
  GetWindowRect(window, &at);
  const extent size = outerSizeAt(layoutDpi(monitorDpi, monitorScreen(at)), monitorDpi);
  return {size.w, size.h};
}

}  // namespace tavo
