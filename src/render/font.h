#pragma once
// A small bitmap font (5 x 7 cells with two descender rows) for the captions of the program's own
// artwork, drawn in whole-pixel blocks so the text stays crisp when the image is scaled down.

#include <cstdint>
#include <string_view>

#include "render/raster.h"

namespace tavo {

struct textStyle {
  int scale = 1;      // pixels per font dot
  bool bold = false;  // strokes widened by half a dot
  uint32_t rgba = 0x000000FF;
};

inline constexpr int kGlyphColumns = 5;
inline constexpr int kGlyphRows = 9;  // 7 above the baseline, 2 below

int textWidth(std::string_view text, const textStyle& s);
int textHeight(const textStyle& s);
// Draws ASCII text with its cell's top-left corner at (x, y); unknown characters draw as blanks.
void drawText(image& img, int x, int y, std::string_view text, const textStyle& s);

}  // namespace tavo
