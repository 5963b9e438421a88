#include "render/ring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tavo {
namespace {

// COLORREF values with one channel each, so every pixel tells which samples it mixes:
// red = track, blue = arc, green = background.
constexpr uint32_t kBg = 0x00FF00, kTrack = 0x0000FF, kArc = 0xFF0000;
constexpr int kN = 64;

struct ringPixels {
  std::vector<uint8_t> px;
  explicit ringPixels(double percent, int n = kN) : px(renderRingPixels(n, kBg, kTrack, kArc, percent)) {}
  const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * kN + x) * 4]; }
  int blue(int x, int y) const { return at(x, y)[0]; }
  int green(int x, int y) const { return at(x, y)[1]; }
  int red(int x, int y) const { return at(x, y)[2]; }
  int count(int channel) const {
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4) n += px[i + channel] != 0;
    return n;
  }
};

// Band pixels: c = 32, R = 26.432, H = 2.432.
constexpr int kTop = 5, kBottom = 58, kLeft = 5, kRight = 58;

TEST(Ring, SizeRange) {
  EXPECT_TRUE(renderRingPixels(3, kBg, kTrack, kArc, 50).empty());
  EXPECT_TRUE(renderRingPixels(257, kBg, kTrack, kArc, 50).empty());
  EXPECT_EQ(renderRingPixels(4, kBg, kTrack, kArc, 50).size(), 4u * 4 * 4);
  EXPECT_EQ(renderRingPixels(256, kBg, kTrack, kArc, 50).size(), 256u * 256 * 4);
}

TEST(Ring, ZeroShowsOnlyTheTrack) {
  const ringPixels r(0);
  EXPECT_EQ(r.count(0), 0);  // no arc, no caps
  EXPECT_EQ(r.red(32, kTop), 255);
  EXPECT_EQ(r.green(32, kTop), 0);
  EXPECT_EQ(r.red(32, kBottom), 255);
  for (size_t i = 3; i < r.px.size(); i += 4) ASSERT_EQ(r.px[i], 255);
  // Away from the band: the background, untouched.
  EXPECT_EQ(r.green(32, 32), 255);
  EXPECT_EQ(r.green(0, 0), 255);
  EXPECT_EQ(r.red(0, 0) + r.blue(0, 0), 0);
}

TEST(Ring, HalfSweepsTheRightSideWithRoundCaps) {
  const ringPixels r(50);
  EXPECT_EQ(r.blue(kRight, 32), 255);  // three o'clock
  EXPECT_EQ(r.red(kRight, 32), 0);
  EXPECT_EQ(r.red(kLeft, 32), 255);  // nine o'clock: track
  EXPECT_EQ(r.blue(kLeft, 32), 0);
  // The caps reach past twelve and six o'clock into the left half.
  EXPECT_GT(r.blue(30, kTop), 0);
  EXPECT_GT(r.blue(30, kBottom), 0);
  EXPECT_EQ(r.blue(27, kTop), 0);
  EXPECT_EQ(r.blue(27, kBottom), 0);
  // Anti-aliased edges mix background and band.
  EXPECT_GT(r.green(kRight, 32 - 18), 0);
  int mixed = 0;
  for (size_t i = 0; i < r.px.size(); i += 4) mixed += r.px[i + 1] != 0 && r.px[i + 1] != 255;
  EXPECT_GT(mixed, 0);
}

TEST(Ring, FullIsAllArcWithoutCaps) {
  const ringPixels full(100), over(250);
  EXPECT_EQ(full.count(2), 0);  // no track left
  EXPECT_EQ(full.blue(32, kTop), 255);
  EXPECT_EQ(full.blue(kLeft, 32), 255);
  EXPECT_EQ(full.px, over.px);
  // The ring's band is the same as the track's at 0 %: no cap sticks out.
  const ringPixels zero(0);
  for (size_t i = 0; i < full.px.size(); i += 4) ASSERT_EQ(full.px[i], zero.px[i + 2]) << i / 4;
}

TEST(Ring, SumsRoundToNearest) {
  // One sample of 16 in the arc colour gives (255 + 8) / 16 = 16; a pure band pixel 255.
  const ringPixels r(0.1);
  int values = 0;
  for (size_t i = 0; i < r.px.size(); i += 4) {
    const int sum = r.px[i] + r.px[i + 1] + r.px[i + 2];
    EXPECT_LE(std::abs(sum - 255), 2) << i / 4;  // the three parts always add up to one colour
    values += r.px[i] != 0;
  }
  EXPECT_GT(values, 0);
}

TEST(Ring, Placement) {
  // "Поиск BLE" at 96 DPI: 214 x 50 at (638, 150).
  const ringLayout l = ringPlacement({638, 150, 852, 200}, 96);
  ASSERT_TRUE(l.drawn);
  EXPECT_EQ(l.size, 44);
  EXPECT_EQ(l.ring, (rect{800, 153, 844, 197}));
  EXPECT_EQ(l.label, (rect{645, 150, 795, 200}));
  EXPECT_EQ(l.percent, (rect{800, 150, 844, 200}));

  // The same button at 120 DPI, as the control is made there: (798, 188), 268 x 63.
  const ringLayout m = ringPlacement({798, 188, 1066, 251}, 120);
  EXPECT_EQ(m.size, 55);
  EXPECT_EQ(m.ring, (rect{1001, 192, 1056, 247}));

  struct lowCase {
    int dpi, height;
    bool drawn;
  };
  for (const auto& c : {lowCase{96, 7, false}, {96, 8, true}, {120, 8, false}, {120, 9, true}}) {
    const ringLayout low = ringPlacement({0, 0, 200, c.height}, c.dpi);
    EXPECT_EQ(low.drawn, c.drawn) << c.dpi << " " << c.height;
  }
}

TEST(Ring, PercentText) {
  EXPECT_EQ(ringPercentText(99.99), "99%");
  EXPECT_EQ(ringPercentText(90.5), "90%");
  EXPECT_EQ(ringPercentText(100), "100%");
  EXPECT_EQ(ringPercentText(0), "0%");
}

// The ring by its definition: every band pixel averages 4 x 4 samples, each classified by its
// distance from the centre, its angle and its distance from the two caps. The renderer skips the
// samples where they cannot disagree; it must give the very same bytes.
std::vector<uint8_t> ringByDefinition(int n, uint32_t background, uint32_t track, uint32_t arc, double p) {
  struct rgb {
    unsigned r, g, b;
  };
  auto channels = [](uint32_t v) { return rgb{v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF}; };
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
  std::vector<uint8_t> out(size_t(n) * n * 4);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      uint8_t* px = &out[(size_t(i) * n + j) * 4];
      rgb v = bg;
      if (std::abs(std::hypot(j + 0.5 - c, i + 0.5 - c) - R) <= 1 + H) {
        rgb sum{0, 0, 0};
        for (int k = 0; k < 4; ++k)
          for (int l = 0; l < 4; ++l) {
            const rgb& s = sample(j + (l + 0.5) * 0.25, i + (k + 0.5) * 0.25);
            sum.r += s.r, sum.g += s.g, sum.b += s.b;
          }
        v = {(sum.r + 8) / 16, (sum.g + 8) / 16, (sum.b + 8) / 16};
      }
      px[0] = uint8_t(v.b), px[1] = uint8_t(v.g), px[2] = uint8_t(v.r), px[3] = 255;
    }
  return out;
}

TEST(RingPixels, SameBytesAsTheDefinition) {
  for (int n : {4, 5, 17, 48, 63, 96, 120, 255, 256})
    for (double p : {0.0, 0.01, 0.5, 12.3, 25.0, 33.3, 49.99, 50.0, 63.7, 75.0, 87.5, 99.9, 99.99, 100.0})
      ASSERT_EQ(renderRingPixels(n, kBg, kTrack, kArc, p), ringByDefinition(n, kBg, kTrack, kArc, p)) << n << " " << p;
}

}  // namespace
}  // namespace tavo
