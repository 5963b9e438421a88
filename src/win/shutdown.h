#pragma once
// The reason the window gives Windows for holding shutdown back: shown while the flash is being
// erased or written (flashing), so that Windows names it on its "this app is preventing shutdown"
// screen rather than a bare program name, and gone again when the update ends. UI thread.

#include <windows.h>

namespace tavo {

struct otaSession;

// ShutdownBlockReasonCreate and ShutdownBlockReasonDestroy, replaceable for tests.
struct shutdownReasonCalls {
  BOOL(WINAPI* create)(HWND, LPCWSTR) = nullptr;
  BOOL(WINAPI* destroy)(HWND) = nullptr;
};
// Installs other calls; returns those it replaced.
shutdownReasonCalls setShutdownReasonCalls(shutdownReasonCalls calls);

// Brings the window's reason in step with the session: created once erasing began, destroyed once
// the update ended (or the window goes, with `ending`).
void syncShutdownReason(HWND window, const otaSession& s, bool ending = false);

}  // namespace tavo
