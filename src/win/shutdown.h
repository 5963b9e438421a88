#pragma once
// The reason the window gives Windows for holding shutdown back: shown while the flash is being
// erased or written (flashing), so that Windows names it on its "this app is preventing shutdown"
// screen rather than a bare program name, and gone again when the update ends. UI thread.

#include <windows.h>

#include "win/reason.h"

namespace tavo {

struct scannerSession;

// Brings the window's reason in step with the session: created once erasing began, destroyed once
// the update ended (or the window goes, with `ending`).
void syncShutdownReason(HWND window, const scannerSession& s, bool ending = false);

}  // namespace tavo
