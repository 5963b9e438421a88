#pragma once
// A minimal PNG writer: 8-bit RGB or RGBA, one IDAT holding a zlib stream of stored (uncompressed)
// deflate blocks. Enough to hand the artwork to other tools; no compression is attempted.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "render/raster.h"

namespace tavo {

uint32_t crc32(std::span<const uint8_t> data, uint32_t crc = 0);
uint32_t adler32(std::span<const uint8_t> data, uint32_t adler = 1);

// zlib stream (RFC 1950) of stored deflate blocks (RFC 1951, BTYPE 00).
std::vector<uint8_t> zlibStored(std::span<const uint8_t> data);

// Colour type 6 (RGBA), straight alpha as the image carries it.
std::vector<uint8_t> encodePNG(const image& img);
// Colour type 2 (RGB) of a device-independent-bitmap raster.
std::vector<uint8_t> encodePNG(const raster& r);

Status writeFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace tavo
