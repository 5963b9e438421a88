// Loads each DLL named on its command line by bare name, the way a program does that has not
// restricted its DLL search, and prints where each came from: the control that shows a planted
// DLL and its override take effect.

#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    wchar_t path[MAX_PATH] = L"(not loaded)";
    if (HMODULE m = LoadLibraryW(argv[i])) GetModuleFileNameW(m, path, MAX_PATH);
    std::printf("%ls: %ls\n", argv[i], path);
  }
  return 0;
}
