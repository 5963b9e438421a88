#include "win/endsession.h"

#include <future>

#include "cli.h"
#include "win/console.h"
#include "win/reason.h"

namespace tavo {
namespace {

constexpr const wchar_t* windowClass = L"tavo-ota end of session";
constexpr UINT_PTR syncTimer = 1;

// The window's own: on its thread only.
struct windowState {
  interruptSignals* signals = nullptr;
  bool shown = false;  // the shutdown reason is there
};

bool flashingNow(const windowState& st) { return st.signals->flashing.load() > 0; }

LRESULT CALLBACK endSessionProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* st = reinterpret_cast<windowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!st) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_TIMER: showShutdownReason(window, flashingNow(*st), st->shown); return 0;
    case WM_QUERYENDSESSION: {
      const bool hold = flashingNow(*st);
      showShutdownReason(window, hold, st->shown);
      return hold ? FALSE : TRUE;
    }
    case WM_ENDSESSION:
      // The session ends after this returns, whatever was answered before: the units stop at
      // their next frame boundary (or at once, before erasing) and their records are written.
      if (wparam) {
        st->signals->terminate.store(true);
        awaitRecords(*st->signals);
      }
      return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY:
      KillTimer(window, syncTimer);
      showShutdownReason(window, false, st->shown);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      PostQuitMessage(0);
      return 0;
    default: break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The window and its message loop, on their thread: the window is handed out once it exists.
void runWindow(interruptSignals* signals, std::promise<HWND>& made) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = endSessionProc;
  wc.hInstance = instance;
  wc.lpszClassName = windowClass;
  // Registered once per process; a second window (tests) finds it there.
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    made.set_value(nullptr);
    return;
  }
  windowState st{.signals = signals};
  // Top-level, never shown: Windows sends WM_QUERYENDSESSION to every top-level window, and to no
  // message-only one.
  HWND window =
      CreateWindowExW(0, windowClass, L"tavo-ota", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, &st);
  if (window) SetTimer(window, syncTimer, endSessionSyncMs, nullptr);
  made.set_value(window);
  if (!window) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

endSessionWindow::endSessionWindow(interruptSignals& signals) {
  std::promise<HWND> made;
  std::future<HWND> window = made.get_future();
  // The promise goes with the thread: it is still inside set_value when get returns here.
  thread_ = std::thread([&signals, made = std::move(made)]() mutable { runWindow(&signals, made); });
  window_ = window.get();
}

endSessionWindow::~endSessionWindow() {
  if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
  thread_.join();
}

}  // namespace tavo
