#include "render/png.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "base/format.h"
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

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

std::vector<uint8_t> chunk(std::string_view type, std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32(std::span(out).subspan(4)));
  return out;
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
    std::vector<uint8_t> phys;
    put32(phys, o.pixelsPerMetre);
    put32(phys, o.pixelsPerMetre);
    phys.push_back(1);  // unit: the metre
    const std::vector<uint8_t> c = chunk("pHYs", phys);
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
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return failf("open %s for writing failed", path);
  const size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
  const bool closed = std::fclose(f) == 0;
  if (n != bytes.size() || !closed) return failf("write %s failed", path);
  return ok();
}

}  // namespace tavo
