#pragma once
// tavo-ota.exe has no window, and Windows tells a console program nothing of a logoff or a
// shutdown: a console handler's CTRL_LOGOFF_EVENT and CTRL_SHUTDOWN_EVENT reach services only, and
// none at all once the process loaded user32. A hidden top-level window on a message-loop thread of
// its own hears the session's end instead, as the window program's does: while a unit's flash is
// being erased or written (interruptSignals::flashing) it holds shutdown back with the program's
// reason, created as soon as the flashing begins (Windows ends a program without a visible window
// that refuses without one); otherwise it lets Windows go on. When the session ends all the same,
// the run is told to stop (terminate) and the window waits for its records, within Windows' limit.

#include <windows.h>

#include <thread>

namespace tavo {

struct interruptSignals;

// How often the window brings its reason in step with the signals.
inline constexpr UINT endSessionSyncMs = 200;

class endSessionWindow {
 public:
  // Returns once the window exists (or Windows refused it: then nothing is held back, as before).
  explicit endSessionWindow(interruptSignals& signals);
  // Closes the window and ends its thread.
  ~endSessionWindow();
  endSessionWindow(const endSessionWindow&) = delete;
  endSessionWindow& operator=(const endSessionWindow&) = delete;

  HWND handle() const { return window_; }

 private:
  std::thread thread_;
  HWND window_ = nullptr;
};

}  // namespace tavo
