#pragma once
// The main window: its class, fixed style and size, and its window procedure.

#include <windows.h>

#include "tavo_version.h"
#include "win/paint.h"

namespace tavo {

inline constexpr wchar_t kWindowClass[] = L"SORNVAL_OTA_Window";
inline constexpr wchar_t kWindowTitle[] = L"SORNVAL TAVO OTA UPGRADE v" TAVO_VERSION;
// Caption, system menu and minimise box (kWindowStyle, win/paint.h); no sizing border and no
// maximise box: a fixed size.
static_assert(kWindowStyle == (WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
// The UI timer: drains the event queue and animates the search rings.
inline constexpr UINT_PTR kUiTimer = 1;
inline constexpr UINT kUiTimerMs = 33;

LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace tavo
