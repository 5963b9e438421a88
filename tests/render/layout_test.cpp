#include "render/layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavo {
namespace {

TEST(Layout, ScalingByCorners) {
  struct scaleCase {
    rect units;
    int dpi;
    rect pixels;
  };
  const scaleCase cases[] = {
      {{0, 0, kClientWidth, kClientHeight}, 144, {0, 0, 1350, 1104}},
      {kUpperBarcode, 96, {394, 292, 854, 446}},
      {kUpperBarcode, 120, {493, 365, 1068, 558}},
      {kUpperBarcode, 144, {591, 438, 1281, 669}},
      {{638, 150, 638 + 214, 150 + 50}, 120, {798, 188, 1065, 250}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(scaledRect(c.units, c.dpi), c.pixels);
  }
  EXPECT_EQ(scaledRect(kUpperBarcode, 144).width(), 690);
  EXPECT_EQ(scaledRect(kUpperBarcode, 144).height(), 231);
  // Painted rectangles scale by corners (a 214 x 50 box becomes 267 x 62 at 120 DPI), while a
  // control window is made with its width and height scaled on their own (268 x 63).
  EXPECT_EQ(scaledRect(638, 150, 214, 50, 120), (rect{798, 188, 1065, 250}));
}

TEST(Layout, ScaledRoundsHalfUp) {
  EXPECT_EQ(scaled(1, 144), 2);      // 1.5
  EXPECT_EQ(scaled(3, 120), 4);      // 3.75
  EXPECT_EQ(scaled(2, 120), 3);      // 2.5
  EXPECT_EQ(scaled(292, 120), 365);  // 365.5 rounds down: (35040 + 48) / 96 = 365
}

// What the window paints itself, where the design places it (96-DPI units).
TEST(Layout, PaintedWhereTheDesignPlacesIt) {
  struct band {
    const char* name;
    rect got, want;
  } bands[] = {
      {"header band", kHeaderBand, {0, 0, 900, 86}},
      {"header line", kHeaderLine, {0, 85, 900, 86}},
      {"header accent", kHeaderAccent, {28, 83, 93, 86}},
      {"logo: 68 x 38 at (28, 22)", kLogoArea, {28, 22, 28 + 68, 22 + 38}},
      {"footer band", kFooterBand, {0, 691, 900, 736}},
      {"footer line", kFooterLine, {0, 691, 900, 692}},
      {"card accent: (x + 20, y + 16) to (x + 23, y + 30)", kCardAccent, {20, 16, 23, 30}},
      {"upper barcode: 460 x 154 at (394, 292)", kUpperBarcode, {394, 292, 394 + 460, 292 + 154}},
      {"lower barcode: 460 x 154 at (394, 493)", kLowerBarcode, {394, 493, 394 + 460, 493 + 154}},
  };
  for (const band& b : bands) EXPECT_EQ(b.got, b.want) << b.name;
  const auto boxes = [](std::span<const cardBox> cards) {
    std::vector<rect> out;
    for (const cardBox& c : cards) out.push_back({c.x, c.y, c.w, c.h});
    return out;
  };
  EXPECT_EQ(boxes(pageCards(1)), (std::vector<rect>{{28, 104, 844, 138}, {28, 252, 844, 200}, {28, 460, 844, 194}}));
  EXPECT_EQ(boxes(pageCards(2)), (std::vector<rect>{{28, 104, 844, 132}, {28, 246, 844, 193}, {28, 451, 844, 226}}));
  EXPECT_EQ(kCardRadius, 12);
  EXPECT_EQ(kPlaceholderRadius, 8);
}

TEST(Layout, CardsPerPage) {
  EXPECT_EQ(pageCards(1).size(), 3u);
  EXPECT_EQ(pageCards(2)[2].h, 226);
  EXPECT_TRUE(pageCards(0).empty());
}

}  // namespace
}  // namespace tavo
