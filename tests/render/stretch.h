#pragma once
// Nearest-pixel scaling, as StretchDIBits in COLORONCOLOR mode shows an image in a rectangle of
// another size: each destination pixel takes the source pixel under its centre.

#include "render/raster.h"

namespace tavo::testing_support {

inline raster stretchNearest(const raster& src, int w, int h) {
  raster out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  for (int y = 0; y < h; ++y) {
    const int sy = static_cast<int>((2LL * y + 1) * src.height / (2LL * h));
    for (int x = 0; x < w; ++x) {
      const int sx = static_cast<int>((2LL * x + 1) * src.width / (2LL * w));
      const uint8_t* s = &src.pixels[(static_cast<size_t>(sy) * src.width + sx) * 4];
      std::copy(s, s + 4, &out.pixels[(static_cast<size_t>(y) * w + x) * 4]);
    }
  }
  return out;
}

// Lengths of the alternating runs of dark and light pixels along a row, starting with the first
// dark pixel and ending with the last.
inline std::vector<int> darkRuns(const raster& r, int y) {
  std::vector<int> runs;
  int first = -1, last = -1;
  auto dark = [&](int x) { return r.pixels[(static_cast<size_t>(y) * r.width + x) * 4 + 1] < 128; };
  for (int x = 0; x < r.width; ++x)
    if (dark(x)) last = x, first = first < 0 ? x : first;
  if (first < 0) return runs;
  for (int x = first; x <= last;) {
    int end = x;
    while (end <= last && dark(end) == dark(x)) ++end;
    runs.push_back(end - x);
    x = end;
  }
  return runs;
}

}  // namespace tavo::testing_support
