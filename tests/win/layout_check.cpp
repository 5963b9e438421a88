// Checks the controls of the running program's main window against the control table: order,
// class, id, place at the window's DPI, style, visibility on page 1 and texts; and the
// start line first in the log view. Prints every difference; exit status 0 when there is none.
//
// Waits up to 10 s for the window.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "app/layout.h"
#include "app/startup.h"
#include "app/ui.h"
#include "base/text.h"

namespace {

using namespace tavo;

int failures = 0;

std::string utf8(const std::wstring& w) { return toUtf8(std::u16string(w.begin(), w.end())); }

template <class... A>
void bad(const char* f, A... a) {
  ++failures;
  std::printf("FAIL: ");
  std::printf(f, a...);
  std::printf("\n");
}

// WM_GETTEXT is carried across processes; GetWindowTextW of another process's edit is not.
std::wstring textOf(HWND w) {
  DWORD_PTR n = 0;
  SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &n);
  std::vector<wchar_t> buf(n + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(w, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG, 2000, &got);
  return std::wstring(buf.data());
}

std::string classOf(HWND w) {
  wchar_t buf[64] = {};
  GetClassNameW(w, buf, 64);
  return utf8(buf);
}

bool sameClass(std::string_view a, std::string_view b) {
  return asciiLower(std::string(a)) == asciiLower(std::string(b));
}

// The lines and the button that the preparation flow writes as soon as page 1 is shown.
bool rewritten(int key) {
  return key == ctl::pairStatus || key == ctl::versionStatus || key == ctl::step3Status || key == ctl::advance;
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

}  // namespace

int wmain() {
  HWND main = nullptr;
  for (int i = 0; i < 100 && !main; ++i) {
    main = FindWindowW(L"SORNVAL_OTA_Window", L"SORNVAL TAVO OTA UPGRADE v1.1.6");
    if (!main) Sleep(100);
  }
  if (!main) {
    std::printf("FAIL: no main window\n");
    return 1;
  }
  Sleep(300);  // buildUI has run before the window was shown; let the first page settle

  RECT client;
  GetClientRect(main, &client);
  int dpi = 0;
  for (int d = 56; d <= 384 && !dpi; ++d)
    if (scaled(900, d) == client.right && scaled(736, d) == client.bottom) dpi = d;
  if (!dpi) {
    bad("client %ldx%ld fits no DPI", client.right, client.bottom);
    return 1;
  }
  std::printf("client %ldx%ld: D %d\n", client.right, client.bottom, dpi);

  found f{main, {}};
  EnumChildWindows(main, collect, reinterpret_cast<LPARAM>(&f));
  const auto table = controlTable();
  if (f.children.size() != table.size()) bad("%d controls, want %d", int(f.children.size()), int(table.size()));

  int visibleCount = 0;
  for (size_t i = 0; i < f.children.size() && i < table.size(); ++i) {
    const controlRow& c = table[i];
    HWND w = f.children[i];
    const std::string cls = classOf(w);
    const std::string text = utf8(textOf(w));
    const int id = GetDlgCtrlID(w);
    const auto style = DWORD(GetWindowLongW(w, GWL_STYLE));
    const auto exStyle = DWORD(GetWindowLongW(w, GWL_EXSTYLE));
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
    const bool shown = (style & WS_VISIBLE) != 0;
    std::printf("%2d id %3d %-17s %s %4ld,%4ld %4ldx%-4ld %08lX %s\n", int(i), id, cls.c_str(),
                shown ? "shown " : "hidden", r.left, r.top, r.right - r.left, r.bottom - r.top,
                static_cast<unsigned long>(style), text.c_str());
    visibleCount += shown;

    const std::string label = std::to_string(i) + " (" + std::string(c.cls) + " \"" + std::string(c.text) + "\")";
    if (!sameClass(cls, c.cls)) bad("%s: class %s", label.c_str(), cls.c_str());
    if (id != c.id) bad("%s: id %d, want %d", label.c_str(), id, c.id);
    const RECT want{scaled(c.x, dpi), scaled(c.y, dpi), scaled(c.x, dpi) + scaled(c.w, dpi),
                    scaled(c.y, dpi) + scaled(c.h, dpi)};
    // A combo box's window is as tall as its closed field; its height in the table is the drop-down's.
    const bool combo = sameClass(c.cls, "COMBOBOX");
    if (r.left != want.left || r.top != want.top || r.right != want.right || (!combo && r.bottom != want.bottom))
      bad("%s: at %ld,%ld-%ld,%ld, want %ld,%ld-%ld,%ld", label.c_str(), r.left, r.top, r.right, r.bottom, want.left,
          want.top, want.right, want.bottom);
    // A combo box hands its scroll bar to its drop-down list.
    const DWORD wantStyle = (c.style | WS_CHILD) & ~(combo ? DWORD(WS_VSCROLL) : 0);
    if ((style & wantStyle) != wantStyle)
      bad("%s: style %08lX lacks %08lX", label.c_str(), static_cast<unsigned long>(style),
          static_cast<unsigned long>(wantStyle));
    if ((exStyle & c.exStyle) != c.exStyle)
      bad("%s: extended style %08lX", label.c_str(), static_cast<unsigned long>(exStyle));
    // Fonts are checked inside the process (win_ui_test): Wine answers WM_GETFONT from another
    // process with 0.

    // Page 1: the controls of every page and of page 1; the link buttons only with a target.
    const bool link = c.id == ctl::helpLink || c.id == ctl::mailLink || c.id == ctl::pairInstructions;
    if (c.page == 2 && shown) bad("%s: shown on page 1", label.c_str());
    if (c.page != 2 && !link && !shown) bad("%s: hidden on page 1", label.c_str());

    if (c.key == ctl::logView) {
      const std::string line =
          "  SORNVAL TAVO OTA UPGRADE v1.1.6. Подготовка: сопряжение → SX32 → SX0F → удаление связи → SX00 → BLE.\r\n";
      // The first line; the first device listing may have added more.
      if (text.size() < 8 + line.size() || text.compare(8, line.size(), line) != 0 || text[2] != ':' || text[5] != ':')
        bad("log view: \"%s\"", text.c_str());
    } else if (!link && !combo && !rewritten(c.key) && text != c.text) {
      bad("%s: text \"%s\"", label.c_str(), text.c_str());
    }
  }
  std::printf("%d controls, %d shown; %d differences\n", int(f.children.size()), visibleCount, failures);
  return failures == 0 ? 0 : 1;
}
