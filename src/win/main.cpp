#include "win/main.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <optional>
#include <string_view>
#include <utility>

#include "app/pairing_flow.h"
#include "app/startup.h"
#include "base/format.h"
#include "win/box.h"
#include "win/dpi.h"
#include "win/front.h"
#include "win/keys.h"
#include "win/libs.h"
#include "win/local.h"
#include "win/theme.h"
#include "win/seam.h"
#include "win/shell.h"
#include "win/ui.h"
#include "win/window.h"

namespace tavo {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// The self-test mode is "--self-test" exactly (compared code unit by code unit), as the first
// argument; anything else is a normal run.
bool selfTestMode() {
  int argc = 0;
  const localPtr<wchar_t*> argv(commandLineToArgvW(GetCommandLineW(), &argc));
  return argv && argc >= 2 && std::wstring_view(argv.get()[1]) == L"--self-test";
}

std::optional<uint32_t> systemDpi() {
  using getDpiForSystem = UINT(WINAPI*)();
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return std::nullopt;
  auto get = reinterpret_cast<getDpiForSystem>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForSystem")));
  if (get == nullptr) return std::nullopt;
  return get();
}

HICON programIcon(HINSTANCE module) {
  if (HICON icon = LoadIconW(module, MAKEINTRESOURCEW(1))) return icon;
  return LoadIconW(nullptr, IDI_APPLICATION);
}

Status registerWindowClass(HINSTANCE module) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  static_assert(sizeof(WNDCLASSEXW) == 80);
  wc.style = 0;
  wc.lpfnWndProc = wndProc;
  wc.hInstance = module;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = programIcon(module);
  wc.hIconSm = wc.hIcon;
  wc.hbrBackground = nullptr;  // the window paints its whole background itself
  wc.lpszClassName = kWindowClass;
  if (RegisterClassExW(&wc) == 0) return fail(lastError());
  return ok();
}

// The monitor the window opened on may have a DPI other than the system's (another scale than
// when the user signed in): the layout, the barcodes and the size follow the window's own.
Status takeWindowDpi(HWND window, extent screen) {
  const std::optional<int> own = windowDpi(window);
  if (!own) return ok();
  RECT at{};
  GetWindowRect(window, &at);
  const int layout = layoutDpi(*own, monitorScreen(at));
  if (layout == shell().dpi) return ok();
  shell().dpi = layout;
  windowSession().app.dpi = layout;
  if (auto r = initTheme(layout); !r) return r;
  const extent size = outerSizeAt(layout, *own);
  const point corner = centredPosition(screen, size);
  SetWindowPos(window, nullptr, corner.x, corner.y, size.w, size.h, SWP_NOZORDER | SWP_NOACTIVATE);
  return ok();
}

// Start-up after the self-test, up to the shown window; a failure here ends the run.
Status startWindow(const trainingNotes* training) {
  mainShell& s = shell();
  scannerSession& session = openWindowSession(windowsUi());

  // Per-monitor aware through the manifest: the system DPI places the window on the primary
  // monitor; the window's own DPI is asked for once it exists.
  s.dpi = acceptedDpi(systemDpi());
  s.moduleHandle = GetModuleHandleW(nullptr);

  INITCOMMONCONTROLSEX icc{};
  icc.dwSize = sizeof icc;
  static_assert(sizeof(INITCOMMONCONTROLSEX) == 8);
  icc.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS;
  static_assert((ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS) == 0x4020);
  initCommonControlsEx(&icc);

  if (auto r = registerWindowClass(s.moduleHandle); !r) return r;

  const extent screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  s.dpi = screenFitDpi(s.dpi, screen.w, screen.h);
  session.app.dpi = s.dpi;
  const outerSize outer = windowSize(s.dpi);
  const extent size{outer.width, outer.height};
  if (auto r = initTheme(s.dpi); !r) return r;
  const point at = centredPosition(screen, size);

  s.mainWindow = CreateWindowExW(0, kWindowClass, kWindowTitle, kWindowStyle, at.x, at.y, size.w, size.h, nullptr,
                                 nullptr, s.moduleHandle, nullptr);
  if (s.mainWindow == nullptr) return fail(lastError());
  if (auto r = takeWindowDpi(s.mainWindow, screen); !r) return r;

  if (auto r = buildUI(s.mainWindow); !r) return r;
  if (training) showTrainingHint(training->version);
  SetTimer(s.mainWindow, kUiTimer, kUiTimerMs, nullptr);
  ShowWindow(s.mainWindow, SW_SHOW);
  UpdateWindow(s.mainWindow);
  startPairList(session, true);
  return ok();
}

// Runs until WM_QUIT; false when GetMessageW itself failed.
bool messageLoop() {
  MSG m;
  for (;;) {
    const int r = static_cast<int>(GetMessageW(&m, nullptr, 0, 0));
    if (r <= 0) return r == 0;
    if (handleVersionKey(m)) continue;
    if (IsDialogMessageW(shell().mainWindow, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

}  // namespace

int main(selfTestFn selfTest, const trainingNotes* training) {
  // Before any shell call, for the whole life of the UI thread.
  const uiApartment sta;
  if (selfTestMode()) return selfTest() ? kExitOk : kExitFailed;

  if (!selfTest()) {
    programBox("Ошибка самопроверки OTA-протокола или WinRT IID.", MB_OK | MB_ICONERROR);
    return kExitFailed;
  }
  // An old Windows is refused before the window opens, and the MTA is pinned before any worker
  // joins it.
  if (Status started = startWindowsRuntime(); !started) {
    programBox(started.error().text, MB_OK | MB_ICONERROR);
    return kExitFailed;
  }
  if (auto r = startWindow(training); !r) {
    programBox(fmt("Ошибка инициализации: %v", r.error()), MB_ICONERROR);
    if (HWND w = std::exchange(shell().mainWindow, nullptr)) DestroyWindow(w);
    return kExitFailed;
  }
  return messageLoop() ? kExitOk : kExitFailed;
}

}  // namespace tavo
