#pragma once
// The arithmetic of start-up: the DPI the window layout is scaled to, and where the window goes.

#include <cstdint>
#include <optional>

#include "base/geometry.h"

namespace tavo {

// The system DPI when the layout supports it (96..384); otherwise, or when unknown, 96.
int acceptedDpi(std::optional<uint32_t> systemDpi);

// Lowers `dpi` so that the client area plus frame fits the cx x cy screen with a margin.
// Never raises it; a fit below 56 DPI, or a screen of 100 pixels or less, leaves it as it is.
int screenFitDpi(int dpi, int cx, int cy);

struct extent {
  int w = 0;
  int h = 0;
  bool operator==(const extent&) const = default;
};

struct point {
  int x = 0;
  int y = 0;
  bool operator==(const point&) const = default;
};

// The client area in device pixels at `dpi`.
extent clientSize(int dpi);

// The window of outer size `window` centred on a screen of size `screen`; a window larger than
// the screen goes to its top-left corner.
point centredPosition(extent screen, extent window);

}  // namespace tavo
