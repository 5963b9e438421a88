#pragma once
// The controls of the main window.

#include <windows.h>

#include "base/error.h"

namespace tavo {

// Creates every control of both pages in the main window; a control that cannot be created
// fails start-up.
Status buildUI(HWND window);

// The first listing of the Windows Bluetooth devices, which also records the pairing baseline;
// started once the window is shown.
void startBaselineListing();

}  // namespace tavo
