#pragma once
// Writes the program's artwork out for printing and for other readers: PNG files of the images,
// SVG files of the barcodes, and an A4 sheet of the three barcodes in scanning order.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "render/art.h"

namespace tavo {

// Printed at 100 %, a barcode's module is 0.30 mm wide, in the range handheld readers read best
// (0.25 to 0.33 mm). The PNG files say so as pixels per metre, rounded to a whole number as the
// format wants: 8 pixels in 0.299996 mm.
inline constexpr double kPrintModuleMM = 0.30;
inline constexpr uint32_t kPrintPixelsPerMetre = 26667;
static_assert(kPrintPixelsPerMetre == static_cast<uint32_t>(kModulePixels / (kPrintModuleMM / 1000) + 0.5));

inline constexpr std::string_view kSheetName = "SORNVAL_CODE128_A4.svg";

// The file names of the images ("SORNVAL_CODE128_SX32.png", ..., "sornval-mark.png").
std::span<const std::string_view> artNames();

// The named image as a compressed RGBA PNG at its full size, exactly as the program carries it;
// the barcodes with their print resolution.
Status writeArtPNG(std::string_view name, const std::string& path);

// Writes into the folder (made if missing) the PNG of every image, an SVG of every barcode
// ("SORNVAL_CODE128_SX32.svg", ...) and the sheet; the paths written, in that order.
Result<std::vector<std::string>> exportArtwork(const std::string& dir);

}  // namespace tavo
