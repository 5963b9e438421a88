#include "win/theme.h"

#include <commctrl.h>

#include <map>
#include <string>

#include "base/format.h"
#include "render/art.h"
#include "render/layout.h"
#include "win/paint_gdi.h"

namespace tavo {
namespace {

struct brushCache {
  std::map<COLORREF, HBRUSH> brushes;
  ~brushCache() { clear(); }
  void clear() {
    for (auto& [c, b] : brushes) DeleteObject(b);
    brushes.clear();
  }
};

brushCache& cache() {
  static brushCache c;
  return c;
}
std::map<HWND, std::string>& roles() {
  static std::map<HWND, std::string> r;
  return r;
}
std::map<std::string, raster, std::less<>>& artMap() {
  static std::map<std::string, raster, std::less<>> m;
  return m;
}

Status decodeInto(std::string_view key, std::string_view file, uint32_t background) {
  auto r = decodeArt(file, background);
  if (!r) return failf("%s: %w", key, r.error());
  artMap()[std::string(key)] = std::move(*r);
  return ok();
}

// A barcode drawn for its area on page 1, so that showing it copies pixels one to one and its
// captions are rasterised at the size they are seen at.
Status decodeBarcode(std::string_view key, std::string_view file, const rect& area, int dpi) {
  const rect shown = scaledRect(area, dpi);
  auto r = decodeArt(file, 0xFFFFFF, shown.width(), shown.height());
  if (!r) return failf("%s: %w", key, r.error());
  artMap()[std::string(key)] = std::move(*r);
  return ok();
}

Status decodeLogo() { return decodeInto("Logo", kArtMark, color(colorKey::Surface)); }

void setText(HWND w, std::string_view text) {
  if (!w) return;
  const std::wstring want = wide(text);
  const int n = GetWindowTextLengthW(w);
  std::wstring have(static_cast<size_t>(n) + 1, L'\0');
  have.resize(static_cast<size_t>(GetWindowTextW(w, have.data(), n + 1)));
  if (have != want) SetWindowTextW(w, want.c_str());
}

}  // namespace

Status initTheme(int dpi) {
  roles().clear();
  if (auto s = rescaleArtwork(dpi); !s) return s;
  return decodeLogo();
}

Status rescaleArtwork(int dpi) {
  // Barcodes stay black on white in both themes, so that they scan. SX32 is shown in the upper
  // area, the other two in the lower one.
  if (auto s = decodeBarcode("SX32", kArtSX32, kUpperBarcode, dpi); !s) return s;
  for (auto [key, file] : {std::pair{"SX00", kArtSX00}, {"SX0F", kArtSX0F}})
    if (auto s = decodeBarcode(key, file, kLowerBarcode, dpi); !s) return s;
  return ok();
}

Status toggleTheme(const themeTargets& t) {
  setDarkTheme(!darkTheme());
  deleteBrushes();
  Status logo = decodeLogo();
  setText(t.themeButton, themeButtonText());
  if (t.mainWindow) InvalidateRect(t.mainWindow, nullptr, FALSE);
  for (HWND c : t.controls)
    if (c) InvalidateRect(c, nullptr, TRUE);
  if (t.progressBar) {
    SendMessageW(t.progressBar, PBM_SETBKCOLOR, 0, static_cast<LPARAM>(colour(colorKey::Background)));
    SendMessageW(t.progressBar, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(colour(colorKey::Accent)));
  }
  return logo;
}

COLORREF colour(colorKey k) { return colorref(color(k)); }

HBRUSH brush(COLORREF c) {
  auto& b = cache().brushes;
  if (auto it = b.find(c); it != b.end()) return it->second;
  HBRUSH h = CreateSolidBrush(c);
  if (h) b[c] = h;
  return h;
}

void deleteBrushes() { cache().clear(); }
size_t cachedBrushes() { return cache().brushes.size(); }

void setControlRole(HWND control, std::string_view role) { roles()[control] = std::string(role); }

std::string_view controlRole(HWND control) {
  auto it = roles().find(control);
  return it == roles().end() ? std::string_view{} : std::string_view(it->second);
}

HBRUSH controlColor(HDC dc, HWND control, UINT message) {
  const roleColors c = controlColors(controlRole(control), message, darkTheme());
  SetTextColor(dc, colorref(c.text));
  SetBkColor(dc, colorref(c.background));
  SetBkMode(dc, OPAQUE);
  return brush(colorref(c.background));
}

const raster* art(std::string_view key) {
  auto it = artMap().find(key);
  return it == artMap().end() ? nullptr : &it->second;
}

std::string_view themeButtonText() { return darkTheme() ? "Светлая тема" : "Тёмная тема"; }

}  // namespace tavo
