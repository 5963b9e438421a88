#pragma once
// Pixel images: `raster` is exactly the memory of a 32-bit top-down device-independent bitmap
// (blue, green, red, 0 per pixel); `image` is straight (non-premultiplied) RGBA, the form the
// program's own artwork is carried in before it is blended over a background.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavo {

struct raster {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4: B, G, R, 0; rows top to bottom
};

struct image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4: R, G, B, A; rows top to bottom

  image() = default;
  // Filled with one RGBA colour.
  image(int w, int h, uint32_t rgbaFill);
  uint8_t* at(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  // Sets the pixels of [x0, x1) x [y0, y1), clipped to the image, to one RGBA colour.
  void fill(int x0, int y0, int x1, int y1, uint32_t rgbaColor);
};

// Blends straight RGBA over a 0xRRGGBB background: per channel (c*A + b*(255-A) + 127) / 255.
raster blendOver(const image& src, uint32_t backgroundRGB);

}  // namespace tavo
