// endsession-probe.exe MODE SECONDS: what Windows asks tavo-ota.exe's hidden window when the session
// ends (win/endsession.h), from another process, as Windows' shutdown does. Every 100 ms it sends
// WM_QUERYENDSESSION to the window and prints each change of the answer: "allowed" or "refused".
// MODE end: once refused, it sends WM_ENDSESSION (the session ends all the same, as after the
// operator's "Shut down anyway") and prints "ended" when the window answered. It returns when the
// window is gone after it was seen (status 0), or after SECONDS without (status 1).

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const bool end = std::wcscmp(argv[1], L"end") == 0;
  const DWORD until = GetTickCount() + DWORD(_wtoi(argv[2])) * 1000;
  bool seen = false, ended = false;
  int last = -1;
  while (GetTickCount() < until) {
    HWND w = FindWindowW(L"tavo-ota end of session", nullptr);
    if (!w) {
      if (seen) return 0;
      Sleep(100);
      continue;
    }
    seen = true;
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer)) {
      if (int(answer != 0) != last) {
        last = int(answer != 0);
        std::printf("%s\n", last ? "allowed" : "refused");
        std::fflush(stdout);
      }
      if (end && !last && !ended) {
        DWORD_PTR done = 0;
        SendMessageTimeoutW(w, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 10000, &done);
        ended = true;
        std::printf("ended\n");
        std::fflush(stdout);
      }
    }
    Sleep(100);
  }
  return 1;
}
