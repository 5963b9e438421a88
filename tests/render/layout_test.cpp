#include "render/layout.h"

#include <gtest/gtest.h>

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

TEST(Layout, CardsPerPage) {
  EXPECT_EQ(pageCards(1).size(), 3u);
  EXPECT_EQ(pageCards(2)[2].h, 226);
  EXPECT_TRUE(pageCards(0).empty());
}

}  // namespace
}  // namespace tavo
