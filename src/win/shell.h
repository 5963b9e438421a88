#pragma once
// The process-wide handles of the UI thread: set once during start-up.

#include <windows.h>

#include <memory>

namespace tavo {

struct scannerSession;

struct mainShell {
  mainShell();
  ~mainShell();
  HWND mainWindow = nullptr;  // null until created; boxes shown before it have no owner
  HINSTANCE moduleHandle = nullptr;
  int dpi = 96;                             // the DPI the whole layout is scaled to
  std::unique_ptr<scannerSession> session;  // the window's update road (win/front.h)
};

mainShell& shell();

}  // namespace tavo
