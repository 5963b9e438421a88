// The program started in a process whose window class name is already taken, so that
// RegisterClassExW fails for a real reason and start-up ends in the initialisation box.

#include <windows.h>

#include "win/dlls.h"
#include "win/main.h"
#include "win/window.h"

extern "C" int wmain(int, wchar_t**) {
  tavo::loadDllsFromSystem32Only();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = tavo::kWindowClass;
  if (RegisterClassExW(&wc) == 0) return 3;
  return tavo::main([] { return true; });
}
