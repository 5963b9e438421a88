// A helper of the end-to-end roads (tests/scenarios/e2e): watches the program's main window from
// another process, as an operator watches it, and prints a line each time what the update's
// progress shows changes: the milliseconds since the watch began, the status line, the percentage
// label, the progress bar's position and whether the status line's text fits its one line
// ("fits", or "cut": the control wraps it and its height shows only the first line), separated by
// tabs (UTF-8, one line each, written at once). Looks every 20 ms, so that a text the program
// shows for a fraction of a second is seen too.
//
//   tavo-window-watch STOP_FILE
//
// Ends once STOP_FILE exists or the window is gone; exit status 1 when there was no window.

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/layout.h"
#include "base/text.h"
#include "render/controls.h"

namespace {

using namespace tavo;

std::string utf8(const std::wstring& w) { return toUtf8(std::u16string(w.begin(), w.end())); }

// WM_GETTEXT is carried across processes; GetWindowTextW of another process's control is not. One
// message with room for any of these texts: asking for the length first could meet a text changed
// in between, and cut it.
std::wstring textOf(HWND w) {
  std::vector<wchar_t> buf(4096, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(w, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG, 2000,
                           &got))
    return {};
  return std::wstring(buf.data());
}

struct found {
  HWND main;
  std::vector<HWND> children;
};

BOOL CALLBACK collect(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<found*>(p);
  if (GetAncestor(w, GA_PARENT) == f->main) f->children.push_back(w);  // not a combo box's own parts
  return TRUE;
}

// The control of a key: the main window's children come in the control table's order.
HWND control(const found& f, int key) {
  const auto table = controlTable();
  for (size_t i = 0; i < table.size() && i < f.children.size(); ++i)
    if (table[i].key == key) return f.children[i];
  return nullptr;
}

// The status line's font as the program makes it at the window's DPI: a font handle belongs to the
// process that made it, so the watch makes its own of the same definition.
HFONT statusFont(HWND main) {
  const controlRow* row = controlRowOf(ctl::statusLine);
  const UINT dpi = GetDpiForWindow(main);
  for (const fontDef& f : fonts()) {
    if (!row || f.kind != row->font) continue;
    const std::u16string face = toUtf16(f.face);
    return CreateFontW(-int((f.size * int(dpi) + 48) / 96), 0, 0, 0, f.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                       reinterpret_cast<const wchar_t*>(face.c_str()));
  }
  return nullptr;
}

// Whether the text is as wide as the control or less: a wider one the static control breaks onto
// a second line, which its height cuts off.
const char* fitOf(HWND w, HFONT font, const std::wstring& text) {
  if (!font || text.empty()) return "fits";
  RECT r{};
  GetClientRect(w, &r);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cx <= r.right - r.left ? "fits" : "cut";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavo-window-watch STOP_FILE\n");
    return 2;
  }
  HWND main = FindWindowW(L"SORNVAL_OTA_Window", nullptr);
  if (!main) {
    std::printf("no main window\n");
    return 1;
  }
  found f{main, {}};
  EnumChildWindows(main, collect, reinterpret_cast<LPARAM>(&f));
  HWND status = control(f, ctl::statusLine), percent = control(f, ctl::percentLabel),
       bar = control(f, ctl::progressBar);
  if (!status || !percent || !bar) {
    std::printf("the main window has no progress controls\n");
    return 1;
  }
  HFONT font = statusFont(main);
  const ULONGLONG start = GetTickCount64();
  std::string last;
  while (IsWindow(main) && GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES) {
    DWORD_PTR pos = 0;
    SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &pos);
    const std::wstring line = textOf(status);
    const std::string now =
        utf8(line) + "\t" + utf8(textOf(percent)) + "\t" + std::to_string(pos) + "\t" + fitOf(status, font, line);
    if (now != last) {
      std::printf("%llu\t%s\n", static_cast<unsigned long long>(GetTickCount64() - start), now.c_str());
      std::fflush(stdout);
      last = now;
    }
    Sleep(20);
  }
  if (font) DeleteObject(font);
  return 0;
}
