// The plain painter: the palette's colours without artwork, cards or rings.

#include <map>

#include "app/controls.h"
#include "app/state.h"
#include "render/buttons.h"
#include "render/palette.h"
#include "win/look.h"
#include "win/seam.h"
#include "win/shell.h"
#include "win/ui.h"

namespace tavo {

namespace {

std::map<uint32_t, HBRUSH>& brushes() {
  static std::map<uint32_t, HBRUSH> cache;
  return cache;
}

// The cached brush of a colour (0xRRGGBB).
HBRUSH brush(uint32_t rgb) {
  auto& cache = brushes();
  if (auto it = cache.find(rgb); it != cache.end()) return it->second;
  HBRUSH b = CreateSolidBrush(colorref(rgb));
  if (b != nullptr) cache[rgb] = b;
  return b;
}

int px(int v) { return (v * shell().dpi + 48) / 96; }

}  // namespace

void initTheme() {}

void toggleTheme() {
  setDarkTheme(!darkTheme());
  deleteBrushes();
  set(ctl::themeButton, darkTheme() ? "Светлая тема" : "Тёмная тема");
  if (HWND w = shell().mainWindow) InvalidateRect(w, nullptr, FALSE);
  for (int list = 0; list < 3; ++list)
    for (HWND c : windowsUi().page(list)) InvalidateRect(c, nullptr, TRUE);
  colourProgressBar();
}

void paintWindow(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (dc == nullptr) return;
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, brush(color(colorKey::Background)));
  EndPaint(window, &ps);
}

bool drawButton(const DRAWITEMSTRUCT& item) {
  if (item.CtlType != ODT_BUTTON) return false;
  const buttonColors c = buttonPalette(int(item.CtlID), item.itemState, app().currentPage, darkTheme());
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  FillRect(dc, &r, brush(c.outer));

  HPEN pen = CreatePen(PS_SOLID, 1, colorref(c.border));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush(c.face));
  const int radius = px(kButtonRadius);
  RoundRect(dc, r.left, r.top, r.right, r.bottom, radius, radius);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  if (pen != nullptr) DeleteObject(pen);

  const std::wstring caption = windowText(item.hwndItem);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colorref(c.text));
  r.left += px(kCaptionInset);
  r.right -= px(kCaptionInset);
  DrawTextW(dc, caption.c_str(), int(caption.size()), &r,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (oldFont != nullptr) SelectObject(dc, oldFont);
  return true;
}

HBRUSH controlColor(HDC dc, HWND control, UINT message) {
  const roleColors c = controlColors(windowsUi().roleOf(control), message, darkTheme());
  SetTextColor(dc, colorref(c.text));
  SetBkColor(dc, colorref(c.background));
  SetBkMode(dc, OPAQUE);
  return brush(c.background);
}

void deleteBrushes() {
  for (auto& [rgb, b] : brushes()) DeleteObject(b);
  brushes().clear();
}

void bleSearchStarted(TimePoint) {}
void bleSearchEnded(bool, TimePoint) {}
void updateSearchRings(TimePoint) {}

}  // namespace tavo
