#pragma once
// The window at its monitor's DPI. The process is per-monitor aware (v2, the manifest): Windows
// never stretches the window's bitmap, and tells the window when its DPI changes (another
// monitor, another scale), so that it lays itself out again at the new one. The layout DPI is the
// monitor's, lowered where the window would not fit the monitor (screenFitDpi), as at start-up.

#include <windows.h>

#include <optional>

#include "app/startup.h"

namespace tavo {

// The DPI of the window's monitor (GetDpiForWindow); nullopt where Windows cannot tell.
std::optional<int> windowDpi(HWND window);

// The DPI the layout takes on a monitor of `monitorDpi` whose screen is `screen`.
int layoutDpi(int monitorDpi, extent screen);
// The screen of the monitor nearest to a rectangle.
extent monitorScreen(const RECT& around);

// The window's outer size for its client area at `layout`, with the frame at `frame` (the
// monitor's DPI, which Windows draws the frame at).
extent outerSizeAt(int layout, int frame);

// Lays the window out at `layout` (shell().dpi and the session's): barcodes, fonts, controls, and
// a full repaint. False when the barcodes could not be drawn (a defect of the build): the window
// keeps its previous layout.
bool applyLayoutDpi(HWND window, int layout);

// WM_DPICHANGED: the new DPI of the window's monitor and the rectangle Windows suggests for it.
// The window takes the rectangle when its layout is the monitor's DPI; where the layout is lowered
// to fit, it keeps the suggested corner and takes its own size.
void onDpiChanged(HWND window, int monitorDpi, const RECT& suggested);

// WM_GETDPISCALEDSIZE: the outer size at `monitorDpi`, so that the rectangle WM_DPICHANGED
// suggests is the layout's own size rather than the old size scaled.
SIZE dpiScaledSize(HWND window, int monitorDpi);

}  // namespace tavo
