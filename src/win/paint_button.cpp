// Owner-drawn push buttons and the search rings drawn on two of them.

#include <string>

#include "render/buttons.h"
#include "render/controls.h"
#include "render/layout.h"
#include "render/ring.h"
#include "win/paint.h"
#include "win/paint_gdi.h"
#include "win/theme.h"

namespace tavo {
namespace {

static_assert(kOdsSelected == ODS_SELECTED && kOdsDisabled == ODS_DISABLED && kOdsFocus == ODS_FOCUS);
constexpr UINT kTextFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
static_assert(kTextFormat == 0x8825);

std::wstring windowText(HWND w) {
  if (!w) return {};
  const int n = GetWindowTextLengthW(w);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(w, s.data(), n + 1)));
  return s;
}

void text(HDC dc, const std::wstring& s, RECT r, HFONT font, COLORREF c) {
  selection f(dc, font);
  SetTextColor(dc, c);
  DrawTextW(dc, s.c_str(), -1, &r, kTextFormat);
}

HFONT captionFontOf(int id, const fontSet& f) {
  switch (captionFont(id)) {
    case buttonFont::sectionFont: return f.sectionFont;
    case buttonFont::smallFont: return f.smallFont;
    case buttonFont::normalFont: break;
  }
  return f.normalFont;
}

const ringVisual* ringOf(int id, const buttonPaint& p) {
  const ringVisual* r = id == ctl::bleSearch ? p.bleRing : id == ctl::pairSearch ? p.pairRing : nullptr;
  return r && r->visible ? r : nullptr;
}

}  // namespace

void drawSearchRing(HDC dc, const RECT& button, std::string_view label, COLORREF textColour, COLORREF face,
                    double percent, int dpi, const fontSet& fonts) {
  const ringLayout l = ringPlacement({button.left, button.top, button.right, button.bottom}, dpi);
  if (!l.drawn) return;
  const std::vector<uint8_t> px =
      renderRingPixels(l.size, face, colour(colorKey::Border), colour(colorKey::Accent), percent);
  if (!px.empty()) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = l.size;
    bi.bmiHeader.biHeight = -l.size;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc, l.ring.left, l.ring.top, l.size, l.size, 0, 0, l.size, l.size, px.data(), &bi, DIB_RGB_COLORS,
                  SRCCOPY);
  }
  SetBkMode(dc, TRANSPARENT);
  text(dc, wide(label), {l.label.left, l.label.top, l.label.right, l.label.bottom}, fonts.normalFont, textColour);
  text(dc, wide(ringPercentText(percent)), {l.percent.left, l.percent.top, l.percent.right, l.percent.bottom},
       fonts.ringFont, colour(colorKey::Text));
}

bool drawButton(const DRAWITEMSTRUCT& item, const buttonPaint& p) {
  if (item.CtlType != ODT_BUTTON) return false;
  const RECT& rc = item.rcItem;
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  const int id = static_cast<int>(item.CtlID);
  const fontSet noFonts{};
  const fontSet& fonts = p.fonts ? *p.fonts : noFonts;
  {
    offscreen off(item.hDC, w, h);
    HDC dc = off.dc();
    const RECT r = off.buffered() ? RECT{0, 0, w, h} : rc;
    const buttonColors c = buttonPalette(id, item.itemState, p.currentPage, darkTheme());
    fill(dc, r.left, r.top, r.right, r.bottom, colorref(c.outer));
    round(dc, r.left, r.top, r.right, r.bottom, kButtonRadius, colorref(c.face), colorref(c.border), p.dpi);
    if (const ringVisual* ring = ringOf(id, p)) {
      drawSearchRing(dc, r, id == ctl::bleSearch ? "Поиск BLE" : "Поиск (оценка)", colorref(c.text), colorref(c.face),
                     ring->percent, p.dpi, fonts);
    } else {
      SetBkMode(dc, TRANSPARENT);
      const int inset = scaled(kCaptionInset, p.dpi);
      text(dc, windowText(item.hwndItem), {r.left + inset, r.top, r.right - inset, r.bottom}, captionFontOf(id, fonts),
           colorref(c.text));
    }
    off.copy(rc.left, rc.top, 0, 0, w, h);
  }
  return true;
}

}  // namespace tavo
