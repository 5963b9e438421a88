#include "render/raster.h"

#include <algorithm>

namespace tavo {

image::image(int w, int h, uint32_t rgbaFill) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4) {
  fill(0, 0, w, h, rgbaFill);
}

void image::fill(int x0, int y0, int x1, int y1, uint32_t c) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, width), y1 = std::min(y1, height);
  const uint8_t px[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) std::copy(px, px + 4, at(x, y));
}

raster blendOver(const image& src, uint32_t bg) {
  raster out{src.width, src.height, std::vector<uint8_t>(src.rgba.size())};
  const unsigned b[3] = {(bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF};
  for (size_t i = 0; i + 3 < src.rgba.size(); i += 4) {
    const unsigned a = src.rgba[i + 3];
    uint8_t rgb[3];
    for (int ch = 0; ch < 3; ++ch) rgb[ch] = uint8_t((src.rgba[i + ch] * a + b[ch] * (255 - a) + 127) / 255);
    out.pixels[i] = rgb[2];
    out.pixels[i + 1] = rgb[1];
    out.pixels[i + 2] = rgb[0];
    out.pixels[i + 3] = 0;
  }
  return out;
}

}  // namespace tavo
