#include "render/png.h"

#include <array>
#include <fstream>

#include "base/format.h"
#include "base/path.h"
#include "render/stb.h"

namespace tavo {
namespace {

std::array<uint32_t, 256> crcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

void put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (24 - 8 * i));
}

// The pHYs chunk: length, type, pixels per unit across and down, the unit, CRC.
std::array<uint8_t, 21> physChunk(uint32_t pixelsPerMetre) {
  std::array<uint8_t, 21> c{0, 0, 0, 9, 'p', 'H', 'Y', 's'};
  put32(&c[8], pixelsPerMetre);
  put32(&c[12], pixelsPerMetre);
  c[16] = 1;  // the metre
  put32(&c[17], crc32(std::span(c).subspan(4, 13)));
  return c;
}

void append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// `channels` bytes per pixel, rows top to bottom without gaps.
Result<std::vector<uint8_t>> png(int width, int height, int channels, const std::vector<uint8_t>& pixels,
                                 const pngOptions& o) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height * channels)
    return failf("PNG: no image of %d x %d pixels", width, height);
  std::vector<uint8_t> out;
  if (!stbi_write_png_to_func(append, &out, width, height, channels, pixels.data(), width * channels))
    return fail("PNG: out of memory");
  if (o.pixelsPerMetre) {
    // pHYs belongs before the image data; stb writes the signature and IHDR (8 + 25 bytes) first.
    const std::array<uint8_t, 21> c = physChunk(o.pixelsPerMetre);
    out.insert(out.begin() + 33, c.begin(), c.end());
  }
  return out;
}

}  // namespace

uint32_t crc32(std::span<const uint8_t> data, uint32_t crc) {
  static const std::array<uint32_t, 256> table = crcTable();
  crc = ~crc;
  for (uint8_t b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

Result<std::vector<uint8_t>> encodePNG(const image& img, const pngOptions& o) {
  return png(img.width, img.height, 4, img.rgba, o);
}

Result<std::vector<uint8_t>> encodePNG(const raster& r, const pngOptions& o) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(r.width) * r.height * 3);
  for (size_t i = 0; i + 3 < r.pixels.size(); i += 4)
    rgb.insert(rgb.end(), {r.pixels[i + 2], r.pixels[i + 1], r.pixels[i]});
  return png(r.width, r.height, 3, rgb, o);
}

Status writeFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream f(utf8Path(path), std::ios::binary | std::ios::trunc);
  if (!f) return failf(errc::io, "open %s for writing failed", path);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  f.close();
  if (!f) return failf(errc::io, "write %s failed", path);
  return ok();
}

}  // namespace tavo
