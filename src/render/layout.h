#pragma once
// The window's painted layout in 96-DPI units and its scaling to the chosen DPI. Every coordinate
// and size v becomes (v * D + 48) / 96; rectangles are scaled corner by corner.

#include <span>
#include <string_view>

#include "base/geometry.h"

namespace tavo {

// The bands and lines of the window background (left, top, right, bottom), 96-DPI units.
inline constexpr rect kHeaderBand{0, 0, 900, 86};
inline constexpr rect kHeaderLine{0, 85, 900, 86};
inline constexpr rect kHeaderAccent{28, 83, 93, 86};
inline constexpr rect kLogoArea{28, 22, 96, 60};
inline constexpr rect kFooterBand{0, 691, 900, 736};
inline constexpr rect kFooterLine{0, 691, 900, 692};

// Cards (x, y, w, h) of each page.
struct cardBox {
  int x, y, w, h;
};
inline constexpr cardBox kPage1Cards[] = {{28, 104, 844, 138}, {28, 252, 844, 200}, {28, 460, 844, 194}};
inline constexpr cardBox kPage2Cards[] = {{28, 104, 844, 132}, {28, 246, 844, 193}, {28, 451, 844, 226}};
std::span<const cardBox> pageCards(int page);
inline constexpr int kCardRadius = 12;
// The accent mark left of a card's title, relative to the card's corner.
inline constexpr rect kCardAccent{20, 16, 23, 30};

// Barcode areas of page 1: the SX32 image, and the SX0F / SX00 image below it.
inline constexpr rect kUpperBarcode{394, 292, 854, 446};
inline constexpr rect kLowerBarcode{394, 493, 854, 647};
inline constexpr int kPlaceholderRadius = 8;

}  // namespace tavo
