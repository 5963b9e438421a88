#pragma once
// The process-wide handles of the UI thread: set once during start-up.

#include <windows.h>

namespace tavo {

struct mainShell {
  HWND mainWindow = nullptr;      // null until created; boxes shown before it have no owner
  HINSTANCE moduleHandle = nullptr;
  int dpi = 96;                   // the DPI the whole layout is scaled to
};

mainShell& shell();

}  // namespace tavo
