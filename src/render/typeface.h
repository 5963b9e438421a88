#pragma once
// Outline text for the program's own artwork: DejaVu Sans and DejaVu Sans Bold, compiled into the
// program, laid out with their advance widths and kerning, drawn anti-aliased into images or
// written as vector outlines for SVG. Coordinates are pixels (or any unit), y downwards; `size`
// is the em size in the same unit.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "render/raster.h"

namespace tavo {

enum class typeface { sans, sansBold };

struct face;  // a loaded font, valid for the life of the program

// The embedded font; fails only when the build carries a damaged font.
Result<const face*> openFace(typeface t);

// Height of the capitals (of "H") for an em size, and the em size that gives a cap height.
double capHeight(const face& f, double size);
double sizeForCapHeight(const face& f, double cap);

// True when the font has a glyph of its own for every character of the text.
bool covers(const face& f, std::string_view text);

// Advance width of UTF-8 text, kerning included.
double textWidth(const face& f, std::string_view text, double size);

// Draws text with its left end at x and its baseline at `baseline`: each pixel moves towards the
// 0xRRGGBB colour by the glyphs' coverage of it (straight alpha: coverage composes over it).
void drawText(image& img, const face& f, double x, double baseline, std::string_view text, double size, uint32_t rgb);

// The glyph outlines of the same text as SVG path data (nonzero fill), numbers with at most
// three decimals.
std::string textPath(const face& f, double x, double baseline, std::string_view text, double size);

// A number as the outlines write it: at most three decimals, no trailing zeros, C locale.
void appendDecimal(std::string& out, double v);

// The fonts' copyright notice and licence, which travels with every copy of them.
std::string_view fontLicense();

}  // namespace tavo
