// A helper of the training program's end-to-end tests: prints the texts of the program's message
// box as it is shown (its child windows' texts, one a line, UTF-8), so that the tests read the
// boxes from outside the program, as an operator reads them.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring textOf(HWND w) {
  wchar_t buf[4096];
  const int n = GetWindowTextW(w, buf, 4096);
  return std::wstring(buf, size_t(n > 0 ? n : 0));
}

BOOL CALLBACK child(HWND w, LPARAM) {
  const std::string t = utf8(textOf(w));
  if (!t.empty()) std::printf("%s\n", t.c_str());
  return TRUE;
}

HWND found = nullptr;

BOOL CALLBACK top(HWND w, LPARAM) {
  wchar_t cls[64];
  if (IsWindowVisible(w) && textOf(w) == L"SORNVAL TAVO OTA UPGRADE" && GetClassNameW(w, cls, 64) &&
      std::wstring(cls) == L"#32770") {
    found = w;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int wmain() {
  EnumWindows(top, 0);
  if (!found) return 1;
  EnumChildWindows(found, child, 0);
  return 0;
}
