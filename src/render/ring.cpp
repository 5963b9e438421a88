#include "render/ring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/format.h"

namespace tavo {
namespace {

struct rgb {
  unsigned r, g, b;
};
rgb channels(uint32_t c) { return {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}; }

}  // namespace

std::vector<uint8_t> renderRingPixels(int n, uint32_t background, uint32_t track, uint32_t arc, double percent) {
  if (n < kRingMin || n > kRingMax) return {};
  const double p = std::isnan(percent) ? 0 : std::clamp(percent, 0.0, 100.0);
  const double A = std::numbers::pi * (p + p) / 100, sinA = std::sin(A), cosA = std::cos(A);
  const double c = 0.5 * n, R = 0.413 * n, H = 0.038 * n;
  const double startX = c, startY = c - R, endX = c + R * sinA, endY = c - R * cosA;
  const bool caps = p > 0 && p < 100;
  const rgb bg = channels(background), tr = channels(track), ar = channels(arc);

  auto sample = [&](double x, double y) -> const rgb& {
    const bool onTrack = std::abs(std::hypot(x - c, y - c) - R) <= H;
    if (p > 0) {
      if (onTrack) {
        double angle = std::atan2(x - c, -(y - c));
        if (angle < 0) angle += 2 * std::numbers::pi;
        if (angle <= A) return ar;
      }
      if (caps && (std::hypot(x - startX, y - startY) <= H || std::hypot(x - endX, y - endY) <= H)) return ar;
    }
    return onTrack ? tr : bg;
  };

  std::vector<uint8_t> out(static_cast<size_t>(n) * n * 4);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      uint8_t* px = &out[(static_cast<size_t>(i) * n + j) * 4];
      rgb v = bg;
      if (std::abs(std::hypot(j + 0.5 - c, i + 0.5 - c) - R) <= 1 + H) {
        rgb sum{0, 0, 0};
        for (int k = 0; k < 4; ++k) {
          for (int l = 0; l < 4; ++l) {
            const rgb& s = sample(j + (l + 0.5) * 0.25, i + (k + 0.5) * 0.25);
            sum.r += s.r, sum.g += s.g, sum.b += s.b;
          }
        }
        v = {(sum.r + 8) / 16, (sum.g + 8) / 16, (sum.b + 8) / 16};
      }
      px[0] = uint8_t(v.b), px[1] = uint8_t(v.g), px[2] = uint8_t(v.r), px[3] = 255;
    }
  }
  return out;
}

ringLayout ringPlacement(const rect& b, int dpi) {
  ringLayout l;
  l.size = std::min(scaled(44, dpi), b.height() - scaled(4, dpi));
  if (l.size < kRingMin) return l;
  l.drawn = true;
  const int right = b.right - scaled(8, dpi), left = right - l.size, top = b.top + (b.height() - l.size) / 2;
  l.ring = {left, top, right, top + l.size};
  l.label = {b.left + scaled(7, dpi), b.top, left - scaled(5, dpi), b.bottom};
  l.percent = {left, b.top, right, b.bottom};
  return l;
}

std::string ringPercentText(double percent) {
  const double p = std::isnan(percent) ? 0 : std::clamp(percent, -1e9, 1e9);
  return fmt("%d%%", static_cast<long long>(std::trunc(p)));
}

}  // namespace tavo
