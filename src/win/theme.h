#pragma once
// The active colour theme on the window: control colour roles, the cache of solid brushes, the
// decoded artwork, and switching between the light and dark palettes. UI thread only.

#include <windows.h>

#include <cstddef>
#include <span>
#include <string_view>

#include "base/error.h"
#include "render/palette.h"
#include "render/raster.h"

namespace tavo {

// Empties the roles and decodes the artwork: the barcodes over white, drawn at the size page 1
// shows them at this DPI, the brand mark over the active Surface colour. A failure is a defect of
// the build; start-up stops on it.
Status initTheme(int dpi = 96);
// The barcodes drawn again for the areas at another DPI (the window moved to a monitor of another
// scale); the roles and the rest stay.
Status rescaleArtwork(int dpi);

// What a theme switch repaints.
struct themeTargets {
  HWND mainWindow = nullptr;
  HWND themeButton = nullptr;  // control 113
  HWND progressBar = nullptr;
  std::span<const HWND> controls;  // the controls of all three page lists
};
Status toggleTheme(const themeTargets& t);

// The active table's colour of a key as a COLORREF.
COLORREF colour(colorKey k);

// The cached solid brush of a colour, made on first use.
HBRUSH brush(COLORREF c);
// Deletes every cached brush (theme switch, WM_DESTROY) and starts an empty cache.
void deleteBrushes();
size_t cachedBrushes();

void setControlRole(HWND control, std::string_view role);
std::string_view controlRole(HWND control);  // "" when it has none

// The answer to WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX, WM_CTLCOLORBTN and WM_CTLCOLORSTATIC.
HBRUSH controlColor(HDC dc, HWND control, UINT message);

// The decoded image of an art key ("SX32", "SX0F", "SX00", "Logo"); null when there is none.
const raster* art(std::string_view key);

// The theme button's caption: it names the theme it switches to.
std::string_view themeButtonText();

}  // namespace tavo
