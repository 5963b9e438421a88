#pragma once
// ShutdownBlockReasonCreate and ShutdownBlockReasonDestroy, the calls behind the reason a program's
// window gives Windows for holding shutdown back (its text shows on Windows' "this app is
// preventing shutdown" screen); replaceable for tests, as Wine implements neither.

#include <windows.h>

namespace tavo {

struct shutdownReasonCalls {
  BOOL(WINAPI* create)(HWND, LPCWSTR) = nullptr;
  BOOL(WINAPI* destroy)(HWND) = nullptr;
};
// The calls in use (Windows' own unless replaced).
shutdownReasonCalls& shutdownReasons();
// Installs other calls; returns those it replaced.
shutdownReasonCalls setShutdownReasonCalls(shutdownReasonCalls calls);

// Brings a window's reason in step with `want` (`shown`: whether it is there now, the window's
// own record). The window's own thread. A reason Windows refused is no error: the shutdown is held
// back all the same, only without the text.
void showShutdownReason(HWND window, bool want, bool& shown);

}  // namespace tavo
