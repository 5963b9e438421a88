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
  // Every sample of a pixel lies within r of its centre; away from a boundary by more than r (plus
  // a margin far above rounding) the samples agree on that boundary and the centre decides.
  const double r = 0.375 * std::numbers::sqrt2 + 1e-7;
  const double twoPi = 2 * std::numbers::pi;
  enum { no, yes, mixed };
  auto sq = [](double v) { return v * v; };
  const double capIn = H > r ? sq(H - r) : -1, capOut = sq(H + r);
  // Well outside the band (squared distances, with room for rounding) a pixel is background.
  const double bandOut2 = sq(R + 1 + H + 1e-6), bandIn2 = R - 1 - H - 1e-6 > 0 ? sq(R - 1 - H - 1e-6) : -1;
  std::vector<uint8_t> out(static_cast<size_t>(n) * n * 4);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      uint8_t* px = &out[(static_cast<size_t>(i) * n + j) * 4];
      const double x = j + 0.5, y = i + 0.5, dx = x - c, dy = y - c;
      const double d2 = dx * dx + dy * dy;
      rgb v = bg;
      if (d2 > bandOut2 || d2 < bandIn2) {
        px[0] = uint8_t(v.b), px[1] = uint8_t(v.g), px[2] = uint8_t(v.r), px[3] = 255;
        continue;
      }
      const double d = std::sqrt(d2);
      const double off = std::abs(d - R);
      bool inBand;
      if (off > 1 + H + 1e-7) inBand = false;
      else if (off < 1 + H - 1e-7) inBand = true;
      else inBand = std::abs(std::hypot(dx, dy) - R) <= 1 + H;
      if (inBand) {
        const int onTrack = off <= H - r ? yes : off > H + r ? no : mixed;
        int inArc = no, inCap = no;
        if (p > 0) {
          if (caps) {
            const double ds = sq(x - startX) + sq(y - startY), de = sq(x - endX) + sq(y - endY);
            inCap = ds <= capIn || de <= capIn ? yes : ds > capOut && de > capOut ? no : mixed;
          }
          inArc = mixed;
          if (onTrack == no || inCap == yes) {
            inArc = no;  // the sector does not matter here
          } else if (d > 2 * r) {
            // Clear of both edges of the swept sector, the centre's side decides (sector test
            // with cross products instead of an angle).
            const double startGap = dy < 0 ? std::abs(dx) : d;
            const double along = dx * sinA - dy * cosA, turn = -dy * sinA - dx * cosA;
            const double endGap = along > 0 ? std::abs(turn) : d;
            if (startGap > r && endGap > r) {
              const bool in = A <= std::numbers::pi ? dx >= 0 && turn >= 0 : !(dx < 0 && turn < 0);
              inArc = in ? yes : no;
            }
          }
        }
        auto colour = [&](bool track, bool swept, bool cap) -> const rgb& {
          if (track && swept) return ar;
          if (cap) return ar;
          return track ? tr : bg;
        };
        if (onTrack != mixed && inArc != mixed && inCap != mixed) {
          v = colour(onTrack == yes, inArc == yes, inCap == yes);
        } else {
          rgb sum{0, 0, 0};
          for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 4; ++l) {
              const double sx = j + (l + 0.5) * 0.25, sy = i + (k + 0.5) * 0.25;
              const bool t = onTrack == mixed ? std::abs(std::hypot(sx - c, sy - c) - R) <= H : onTrack == yes;
              bool a = false;
              if (t && p > 0) {
                if (inArc == mixed) {
                  double angle = std::atan2(sx - c, -(sy - c));
                  if (angle < 0) angle += twoPi;
                  a = angle <= A;
                } else {
                  a = inArc == yes;
                }
              }
              bool capHit = false;
              if (!(t && a) && inCap != no)
                capHit =
                    inCap == yes || std::hypot(sx - startX, sy - startY) <= H || std::hypot(sx - endX, sy - endY) <= H;
              const rgb& s = colour(t, a, capHit);
              sum.r += s.r, sum.g += s.g, sum.b += s.b;
            }
          v = {(sum.r + 8) / 16, (sum.g + 8) / 16, (sum.b + 8) / 16};
        }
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
