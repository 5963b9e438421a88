#include "win/window.h"

#include "win/shell.h"

namespace tavo {

extent windowSize() {
  const extent client = clientSize(shell().dpi);
  RECT r{0, 0, client.w, client.h};
  AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
  return {r.right - r.left, r.bottom - r.top};
}

namespace {

// The whole client area in one colour, until the themed painting takes it over.
void paintBackground(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (dc == nullptr) return;
  RECT client;
  GetClientRect(window, &client);
  if (HBRUSH brush = CreateSolidBrush(RGB(0xF4, 0xF6, 0xF9))) {
    FillRect(dc, &client, brush);
    DeleteObject(brush);
  }
  EndPaint(window, &ps);
}

}  // namespace

LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER:
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      KillTimer(window, kUiTimer);
      PostQuitMessage(0);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers the whole client area
    case WM_PAINT:
      paintBackground(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace tavo
