#include "app/startup.h"

#include <gtest/gtest.h>

#include "app/selftest.h"

namespace tavo {
namespace {

TEST(SelfTest, Passes) { EXPECT_TRUE(selfTest()); }

TEST(AcceptedDpi, TakesTheSystemValueOnlyInTheSupportedRange) {
  struct Case {
    std::optional<uint32_t> system;
    int want;
  } cases[] = {
      {std::nullopt, 96}, {0, 96}, {95, 96}, {96, 96}, {120, 120}, {144, 144}, {384, 384}, {385, 96}, {0xFFFFFFFFu, 96},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(acceptedDpi(c.system), c.want) << (c.system ? *c.system : 0);
  }
}

TEST(ScreenFitDpi, LowersTheDpiUntilTheWindowFits) {
  struct Case {
    int dpi, cx, cy, want;
  } cases[] = {
      {120, 1920, 1080, 120},                       // fit 123 is not below 120
      {144, 1920, 1080, 123},                       // min(197, 123)
      {96, 1920, 1080, 96},   {96, 1280, 720, 79},  // fw 130, fh 79
      {96, 1366, 768, 85},    {96, 800, 600, 64},  {96, 1280, 800, 89},
      {96, 640, 480, 96},                                                   // fh 49 is below the smallest fitted DPI
      {96, 101, 101, 96},                                                   // negative fits are ignored
      {96, 100, 720, 96},                                                   // no fit on a screen of 100 pixels or less
      {96, 1280, 100, 96},    {96, 0, 0, 96},      {384, 3840, 2160, 257},  // a 4K screen at 400 %: min(399, 257)
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screenFitDpi(c.dpi, c.cx, c.cy), c.want) << c.dpi << " " << c.cx << "x" << c.cy;
  }
}

TEST(ScreenFitDpi, SmallestFitIsAccepted) {
  // fh = (96 * cy - 7680) / 775 is 56 from cy = 533 on, 55 below it.
  EXPECT_EQ(screenFitDpi(96, 1920, 533), 56);
  EXPECT_EQ(screenFitDpi(96, 1920, 532), 96);
}

TEST(Scaled, RoundsToTheNearestPixel) {
  struct Case {
    int v, dpi, want;
  } cases[] = {
      {900, 96, 900},   {736, 96, 736}, {900, 79, 741}, {736, 79, 606}, {900, 120, 1125},
      {736, 144, 1104}, {1, 120, 1},    {2, 120, 3},    {5, 56, 3},     {0, 384, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(scaled(c.v, c.dpi), c.want) << c.v << " @" << c.dpi;
}

TEST(ClientSize, IsTheDesignAreaScaled) {
  EXPECT_EQ(clientSize(96), (extent{900, 736}));
  EXPECT_EQ(clientSize(79), (extent{741, 606}));
}

TEST(CentredPosition, CentresAndClampsToTheTopLeft) {
  struct Case {
    extent screen, window;
    point want;
  } cases[] = {
      {{1920, 1080}, {906, 765}, {507, 157}}, {{1280, 800}, {1281, 801}, {0, 0}},  // one pixel too large: -1 / 2 is 0
      {{640, 480}, {906, 765}, {0, 0}},       {{1280, 720}, {747, 635}, {266, 42}}, {{1000, 700}, {1200, 600}, {0, 50}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(centredPosition(c.screen, c.window), c.want) << c.window.w << "x" << c.window.h;
  }
}

}  // namespace
}  // namespace tavo
