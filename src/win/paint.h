#pragma once
// Owner-drawn painting of the main window and its push buttons. Layout values are 96-DPI units,
// scaled by the DPI `dpi` chosen at start-up; drawing operations on a DC take device pixels
// unless they say otherwise.

#include <windows.h>

#include <string>
#include <string_view>

#include "render/progress.h"

namespace tavo {

// The fonts the window made at start-up; the painters only select them.
struct fontSet {
  HFONT normalFont = nullptr;
  HFONT smallFont = nullptr;
  HFONT sectionFont = nullptr;
  HFONT headerFont = nullptr;
  HFONT ringFont = nullptr;
  HFONT logFont = nullptr;
};

// What the window background shows.
struct windowPaint {
  int dpi = 96;
  int currentPage = 1;
  bool paired = false;   // preparation.paired: the SX32 barcode is shown
  std::string nextCode;  // preparation.nextCode(): "SX0F", "SX00" or ""
};

// What the buttons show.
struct buttonPaint {
  int dpi = 96;
  int currentPage = 1;
  const fontSet* fonts = nullptr;
  const ringVisual* bleRing = nullptr;   // on "Поиск BLE" (101) while visible
  const ringVisual* pairRing = nullptr;  // on "Поиск" (121) while visible
};

inline constexpr DWORD kWindowStyle = 0x02CA0000;  // WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX

struct outerSize {
  int width = 0, height = 0;
};
// The window's outer size for a 900 x 736-unit client area.
outerSize windowSize(int dpi);

void fill(HDC dc, int left, int top, int right, int bottom, COLORREF c);
// A rounded rectangle with a 1-pixel border; radius in 96-DPI units.
void round(HDC dc, int left, int top, int right, int bottom, int radius, COLORREF fill, COLORREF border, int dpi);
// A card with the accent mark left of its title; 96-DPI units.
void card(HDC dc, int x, int y, int w, int h, int dpi);
// The art key's image stretched into the rectangle; 96-DPI units.
void paintImage(HDC dc, std::string_view key, int x, int y, int w, int h, int dpi);

// Everything the window background shows, into a DC covering the client area.
void paintClient(HDC dc, const RECT& client, const windowPaint& p);
// WM_PAINT: off-screen when possible, else straight into the paint DC.
void paintWindow(HWND window, const windowPaint& p);

// WM_DRAWITEM: true when the item was a button and has been painted.
bool drawButton(const DRAWITEMSTRUCT& item, const buttonPaint& p);

// A search button's ring, label and percentage in place of its caption.
void drawSearchRing(HDC dc, const RECT& button, std::string_view label, COLORREF text, COLORREF face, double percent,
                    int dpi, const fontSet& fonts);

// Shows or hides a control unless its WS_VISIBLE bit already says so.
void showControl(HWND control, bool visible);

}  // namespace tavo
