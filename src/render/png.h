#pragma once
// PNG files of the program's images: 8-bit RGB or RGBA, deflated by stb_image_write (which also
// picks each row's filter), with an optional physical resolution so that a print at 100 % comes
// out at a known size.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "render/raster.h"

namespace tavo {

uint32_t crc32(std::span<const uint8_t> data, uint32_t crc = 0);

struct pngOptions {
  uint32_t pixelsPerMetre = 0;  // a pHYs chunk with this resolution both ways; 0: none
};

// Colour type 6 (RGBA), straight alpha as the image carries it.
Result<std::vector<uint8_t>> encodePNG(const image& img, const pngOptions& o = {});
// Colour type 2 (RGB) of a device-independent-bitmap raster.
Result<std::vector<uint8_t>> encodePNG(const raster& r, const pngOptions& o = {});

Status writeFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace tavo
