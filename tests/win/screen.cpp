// Prints what the program sees of the screen: "width height systemDpi" (0 when GetDpiForSystem
// is missing), as a DPI-aware process, the way the program's start-up reads them.

#include <windows.h>

#include <cstdio>

int main() {
  SetProcessDPIAware();
  using getDpiForSystem = UINT(WINAPI*)();
  auto get = reinterpret_cast<getDpiForSystem>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
  std::printf("%d %d %u\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), get ? get() : 0u);
  return 0;
}
