#include <vector>

#include "base/format.h"
#include "figures.h"
#include "measure.h"
#include "render/ring.h"

namespace tavo::bench {
namespace {

constexpr uint32_t face = 0x00F3EFEA, track = 0x00D8D0C8, arc = 0x00C87A1E;

// Seconds per call: the best of several batches.
double perCall(int batches, int calls, const std::function<void()>& fn) {
  return best(batches,
              [&] {
                for (int i = 0; i < calls; ++i) fn();
              }) /
         calls;
}

// The least a raster of n x n pixels costs: every pixel written once in the background colour.
std::vector<uint8_t> plainRaster(int n) {
  std::vector<uint8_t> px(size_t(n) * n * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = uint8_t(face >> 16), px[i + 1] = uint8_t(face >> 8), px[i + 2] = uint8_t(face), px[i + 3] = 255;
  }
  return px;
}

row ringRow(int n, double goal) {
  size_t sink = 0;
  const double render = perCall(7, 20, [&] { sink += renderRingPixels(n, face, track, arc, 63.7).size(); });
  const double plain = perCall(7, 20, [&] { sink += plainRaster(n).size(); });
  const bool ok = sink > 0;
  return {fmt("renderRingPixels %d x %d at 63.7 %%", n, n),
          ms(render),
          "plain fill " + ms(plain),
          times(render / plain),
          "< " + num(goal * 1e3, 0) + " ms",
          ok && render < goal};
}

}  // namespace

std::vector<row> ringFigures() { return {ringRow(256, 1e-3), ringRow(96, 1e-3)}; }

}  // namespace tavo::bench
