#include "win/paint.h"

#include "render/art.h"
#include "render/layout.h"
#include "win/paint_gdi.h"
#include "win/theme.h"

namespace tavo {
namespace {

void fillUnits(HDC dc, const rect& r, colorKey k, int dpi) {
  const rect s = scaledRect(r, dpi);
  fill(dc, s.left, s.top, s.right, s.bottom, colour(k));
}

void placeholder(HDC dc, const rect& r, int dpi) {
  const rect s = scaledRect(r, dpi);
  round(dc, s.left, s.top, s.right, s.bottom, kPlaceholderRadius, colour(colorKey::LogBackground),
        colour(colorKey::Border), dpi);
}

void barcodeArea(HDC dc, const rect& area, std::string_view key, int dpi) {
  if (key.empty()) return placeholder(dc, area, dpi);
  paintImage(dc, key, area.left, area.top, area.width(), area.height(), dpi);
}

}  // namespace

outerSize windowSize(int dpi) {
  RECT r{0, 0, scaled(kClientWidth, dpi), scaled(kClientHeight, dpi)};
  AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
  return {r.right - r.left, r.bottom - r.top};
}

void fill(HDC dc, int left, int top, int right, int bottom, COLORREF c) {
  const RECT r{left, top, right, bottom};
  FillRect(dc, &r, brush(c));
}

void round(HDC dc, int left, int top, int right, int bottom, int radius, COLORREF fillColour, COLORREF border,
           int dpi) {
  gdiOwned pen(CreatePen(PS_SOLID, 1, border));
  selection b(dc, brush(fillColour));
  selection p(dc, pen.get());
  const int corner = scaled(2 * radius, dpi);
  RoundRect(dc, left, top, right, bottom, corner, corner);
  // `p` and `b` put the previous pen and brush back before the pen is deleted.
  p.reset();
  b.reset();
}

void card(HDC dc, int x, int y, int w, int h, int dpi) {
  const rect s = scaledRect(x, y, w, h, dpi);
  round(dc, s.left, s.top, s.right, s.bottom, kCardRadius, colour(colorKey::Card), colour(colorKey::Border), dpi);
  fillUnits(dc, {x + kCardAccent.left, y + kCardAccent.top, x + kCardAccent.right, y + kCardAccent.bottom},
            colorKey::Accent, dpi);
}

void paintImage(HDC dc, std::string_view key, int x, int y, int w, int h, int dpi) {
  const raster* r = art(key);
  if (!r || r->pixels.empty()) return;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = r->width;
  bi.bmiHeader.biHeight = -r->height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  const rect s = scaledRect(x, y, w, h, dpi);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, s.left, s.top, s.width(), s.height(), 0, 0, r->width, r->height, r->pixels.data(), &bi,
                DIB_RGB_COLORS, SRCCOPY);
}

void paintClient(HDC dc, const RECT& client, const windowPaint& p) {
  const int d = p.dpi;
  fill(dc, client.left, client.top, client.right, client.bottom, colour(colorKey::Background));
  fillUnits(dc, kHeaderBand, colorKey::Surface, d);
  fillUnits(dc, kHeaderLine, colorKey::Border, d);
  fillUnits(dc, kHeaderAccent, colorKey::Accent, d);
  paintImage(dc, "Logo", kLogoArea.left, kLogoArea.top, kLogoArea.width(), kLogoArea.height(), d);
  for (const cardBox& c : pageCards(p.currentPage)) card(dc, c.x, c.y, c.w, c.h, d);
  if (p.currentPage == 1) {
    barcodeArea(dc, kUpperBarcode, p.paired ? "SX32" : "", d);
    barcodeArea(dc, kLowerBarcode, p.nextCode, d);
  }
  fillUnits(dc, kFooterBand, colorKey::Surface, d);
  fillUnits(dc, kFooterLine, colorKey::Border, d);
}

void paintWindow(HWND window, const windowPaint& p) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  if (dc) {
    RECT client{};
    GetClientRect(window, &client);
    offscreen off(dc, client.right - client.left, client.bottom - client.top);
    paintClient(off.dc(), client, p);
    const RECT& u = ps.rcPaint;
    off.copy(u.left, u.top, u.left, u.top, u.right - u.left, u.bottom - u.top);
  }
  EndPaint(window, &ps);
}

void showControl(HWND control, bool visible) {
  if (!control) return;
  const bool shown = (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown != visible) ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
}

}  // namespace tavo
