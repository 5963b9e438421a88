#include "app/startup.h"

#include <algorithm>

namespace tavo {

namespace {
constexpr uint32_t kMinSystemDpi = 96;
constexpr uint32_t kMaxSystemDpi = 384;
constexpr int kMinFitDpi = 56;
}  // namespace

int acceptedDpi(std::optional<uint32_t> systemDpi) {
  if (systemDpi && *systemDpi >= kMinSystemDpi && *systemDpi <= kMaxSystemDpi) {
    return static_cast<int>(*systemDpi);
  }
  return kDesignDpi;
}

int screenFitDpi(int dpi, int cx, int cy) {
  if (cx <= 100 || cy <= 100) return dpi;
  // The DPI at which 900 x 736 plus the frame fits the screen less 32 pixels across and 80 down.
  // 64-bit products: the metrics come from the system and are not ours to bound.
  const int64_t fw = (96 * int64_t{cx} - 3072) / 916;
  const int64_t fh = (96 * int64_t{cy} - 7680) / 775;
  const int64_t fit = std::min(fw, fh);
  if (fit >= kMinFitDpi && fit < dpi) return static_cast<int>(fit);
  return dpi;
}

extent clientSize(int dpi) { return {scaled(kClientWidth, dpi), scaled(kClientHeight, dpi)}; }

point centredPosition(extent screen, extent window) {
  return {std::max(0, (screen.w - window.w) / 2), std::max(0, (screen.h - window.h) / 2)};
}

}  // namespace tavo
