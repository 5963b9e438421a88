#pragma once
// A main window that is never shown, with every control built on it as the program builds them.

#include <windows.h>

#include <gtest/gtest.h>

#include "app/session.h"
#include "win/front.h"
#include "win/seam.h"
#include "win/shell.h"
#include "win/theme.h"
#include "win/ui.h"
#include "win/window.h"

namespace tavo {

inline constexpr wchar_t kTestClass[] = L"tavo_ui_test_window";

struct hiddenWindow : ::testing::Test {
  HWND window = nullptr;

  void build(int dpi) {
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = wndProc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = kTestClass;
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    openWindowSession(windowsUi());
    shell().dpi = dpi;
    app().dpi = dpi;
    shell().moduleHandle = GetModuleHandleW(nullptr);
    window = CreateWindowExW(0, kTestClass, L"tavo ui test", WS_OVERLAPPED, 0, 0, 900, 736, nullptr, nullptr,
                             shell().moduleHandle, nullptr);
    ASSERT_NE(window, nullptr);
    shell().mainWindow = window;
    ASSERT_TRUE(initTheme());
    ASSERT_TRUE(buildUI(window));
  }
  void SetUp() override { build(96); }
  void TearDown() override {
    if (window && IsWindow(window)) DestroyWindow(window);
    // WM_DESTROY posted the quit message: take it, so that no later modal loop sees it.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  scannerSession& session() { return windowSession(); }
  Ui& ui() { return windowSession().ui(); }
  appState& app() { return windowSession().app; }
  prepState& prep() { return windowSession().prep; }

  HWND at(int key) { return windowsUi().at(key); }
  static RECT placeOf(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
};

}  // namespace tavo
