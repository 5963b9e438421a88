#pragma once
// The window's artwork: the three configuration barcodes the operator scans and the maker's brand
// mark. The program draws them itself; they are read by name from an in-program file tree.

#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.h"
#include "render/raster.h"

namespace tavo {

// Barcode image geometry, in the pixels of the image at its full size. Every module is 8 pixels
// wide and starts on a multiple of 8: the image is 115 modules wide, the bars start after 13.
inline constexpr int kBarcodeWidth = 920;
inline constexpr int kBarcodeHeight = 307;
inline constexpr int kModulePixels = 8;
inline constexpr int kBarcodeModules = kBarcodeWidth / kModulePixels;
inline constexpr int kQuietModules = 10;  // the least quiet zone Code 128 asks for on each side
inline constexpr int kBarsLeft = 104;
static_assert(kBarcodeWidth % kModulePixels == 0 && kBarsLeft % kModulePixels == 0);
inline constexpr int kBarsTop = 80;
inline constexpr int kBarsBottom = 232;
// The captions: the command's name in DejaVu Sans above the bars, the code in DejaVu Sans Bold
// below them, each centred, by the height of its capitals and its baseline.
inline constexpr int kCaptionCap = 20;
inline constexpr int kCaptionBaseline = 62;
inline constexpr int kCodeCap = 36;
inline constexpr int kCodeBaseline = 280;

inline constexpr int kMarkWidth = 872;
inline constexpr int kMarkHeight = 492;
inline constexpr uint32_t kMarkColor = 0xE4003A;

// File names in the tree under "assets/".
inline constexpr std::string_view kArtSX32 = "SORNVAL_CODE128_SX32.png";
inline constexpr std::string_view kArtSX0F = "SORNVAL_CODE128_SX0F.png";
inline constexpr std::string_view kArtSX00 = "SORNVAL_CODE128_SX00.png";
inline constexpr std::string_view kArtMark = "sornval-mark.png";

// The configuration symbols in the order the operator scans them.
struct barcodeAsset {
  std::string_view name;     // file name under "assets/"
  std::string_view code;     // "SX32", ...
  std::string_view caption;  // the command's name as the scanner's manual gives it
};
std::span<const barcodeAsset> barcodeAssets();

// A Code 128 configuration symbol (FNC3, then the code) with its caption above the bars and the
// code in bold below, black on opaque white, at the full size.
Result<image> barcodeArt(std::string_view code, std::string_view caption);
// The same drawn for a rectangle of width x height pixels: every module is the same whole number of
// pixels (width / 115, at least 1), the bars start where a stretch of the full-size image puts
// them (exactly its nearest-pixel stretch when the width is a multiple of 115), and the captions
// are rasterised afresh at that size, so that they stay smooth at any scale.
Result<image> barcodeArt(std::string_view code, std::string_view caption, int width, int height);
// The brand mark: a slanted glyph in #E4003A on a fully transparent background.
image brandMark();

// The file of the in-program tree at a path such as "assets/sornval-mark.png".
Result<image> readAsset(std::string_view path);

// "assets/" + name read from the tree and blended over a 0xRRGGBB background.
Result<raster> decodeArt(std::string_view name, uint32_t backgroundRGB);
// A barcode of the tree prepared for showing in a rectangle of width x height pixels (see
// barcodeArt); the brand mark comes at its full size whatever the rectangle.
Result<raster> decodeArt(std::string_view name, uint32_t backgroundRGB, int width, int height);

}  // namespace tavo
