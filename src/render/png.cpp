#include "render/png.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "base/format.h"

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

void chunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data) {
  put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32(std::span(out).subspan(start)));
}

// Rows each led by filter byte 0 (none), `channels` bytes per pixel.
std::vector<uint8_t> png(int width, int height, int channels, const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  put32(ihdr, static_cast<uint32_t>(width));
  put32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, uint8_t(channels == 4 ? 6 : 2), 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", zlibStored(rows));
  chunk(out, "IEND", {});
  return out;
}

}  // namespace

uint32_t crc32(std::span<const uint8_t> data, uint32_t crc) {
  static const std::array<uint32_t, 256> table = crcTable();
  crc = ~crc;
  for (uint8_t b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t adler32(std::span<const uint8_t> data, uint32_t adler) {
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  for (uint8_t x : data) {
    a = (a + x) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::vector<uint8_t> zlibStored(std::span<const uint8_t> data) {
  std::vector<uint8_t> out = {0x78, 0x01};  // deflate, 32 KiB window, no dictionary, fastest
  size_t pos = 0;
  do {
    const size_t n = std::min<size_t>(data.size() - pos, 0xFFFF);
    const bool last = pos + n == data.size();
    const uint16_t len = static_cast<uint16_t>(n), nlen = static_cast<uint16_t>(~len);
    out.insert(out.end(), {uint8_t(last ? 1 : 0), uint8_t(len), uint8_t(len >> 8), uint8_t(nlen),
                           uint8_t(nlen >> 8)});
    out.insert(out.end(), data.begin() + pos, data.begin() + pos + n);
    pos += n;
  } while (pos < data.size());
  put32(out, adler32(data));
  return out;
}

std::vector<uint8_t> encodePNG(const image& img) {
  std::vector<uint8_t> rows;
  const size_t stride = static_cast<size_t>(img.width) * 4;
  rows.reserve((stride + 1) * img.height);
  for (int y = 0; y < img.height; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), img.rgba.begin() + y * stride, img.rgba.begin() + (y + 1) * stride);
  }
  return png(img.width, img.height, 4, rows);
}

std::vector<uint8_t> encodePNG(const raster& r) {
  std::vector<uint8_t> rows;
  rows.reserve((static_cast<size_t>(r.width) * 3 + 1) * r.height);
  for (int y = 0; y < r.height; ++y) {
    rows.push_back(0);
    for (int x = 0; x < r.width; ++x) {
      const uint8_t* p = &r.pixels[(static_cast<size_t>(y) * r.width + x) * 4];
      rows.insert(rows.end(), {p[2], p[1], p[0]});
    }
  }
  return png(r.width, r.height, 3, rows);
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
