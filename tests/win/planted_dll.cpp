// What an attacker leaves beside a downloaded exe, under the name of a DLL the exe loads: once
// loaded, it writes "<its own path>.loaded" beside itself. It needs only kernel32 and no C
// runtime, so that a copy under any name (msvcrt.dll too) loads on its own.

#include <windows.h>

extern "C" BOOL WINAPI plantedMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH + 16];
  const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  lstrcatW(path, L".loaded");
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(f, path, n * sizeof(wchar_t), &written, nullptr);
    CloseHandle(f);
  }
  return TRUE;
}
