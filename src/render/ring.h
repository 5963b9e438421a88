#pragma once
// The anti-aliased progress ring drawn at the right end of a search button, and where the ring and
// its texts sit on the button.

#include <cstdint>
#include <string>
#include <vector>

#include "render/layout.h"

namespace tavo {

inline constexpr int kRingMin = 4;
inline constexpr int kRingMax = 256;

// n x n pixels, 4 bytes each (blue, green, red, 255), rows top to bottom; empty unless
// 4 <= n <= 256. Colours are COLORREF (red in the low byte); percent is clamped to 0..100.
std::vector<uint8_t> renderRingPixels(int n, uint32_t background, uint32_t track, uint32_t arc, double percent);

struct ringLayout {
  bool drawn = false;  // false: the button is too low for the ring and its texts
  int size = 0;        // e
  rect ring;           // e x e
  rect label;          // the search's label, left of the ring
  rect percent;        // the percentage, over the ring
};
// Placement on a button rectangle (device pixels) at the given DPI.
ringLayout ringPlacement(const rect& button, int dpi);

// "%d%%" of the percentage truncated toward zero (99.99 shows as 99%).
std::string ringPercentText(double percent);

}  // namespace tavo
