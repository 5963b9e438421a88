#pragma once
// Writes the program's artwork out as PNG files, for inspection and for other readers.

#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavo {

// The file names of the artwork ("SORNVAL_CODE128_SX32.png", ..., "sornval-mark.png").
std::span<const std::string_view> artNames();

// The named artwork as an RGBA PNG at its full size, exactly as the program carries it.
Status writeArtPNG(std::string_view name, const std::string& path);

}  // namespace tavo
