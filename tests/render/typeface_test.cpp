#include "render/typeface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

namespace tavo {
namespace {

const face& sans() { return **openFace(typeface::sans); }
const face& bold() { return **openFace(typeface::sansBold); }

TEST(Typeface, BothFacesLoad) {
  ASSERT_TRUE(openFace(typeface::sans));
  ASSERT_TRUE(openFace(typeface::sansBold));
  EXPECT_NE(*openFace(typeface::sans), *openFace(typeface::sansBold));
  // DejaVu's capitals are 1493 of 2048 units high.
  EXPECT_NEAR(capHeight(sans(), 2048), 1493, 1);
  EXPECT_NEAR(capHeight(sans(), sizeForCapHeight(sans(), 20)), 20, 1e-9);
}

TEST(Typeface, CoversEveryTextTheArtworkUses) {
  for (const face* f : {&sans(), &bold()}) {
    EXPECT_TRUE(covers(*f, "Display the Bluetooth Hardware Version SX32 SX0F SX00"));
    EXPECT_TRUE(covers(*f, "Считайте SX0F. После подтверждения программа удалит сопряжение выбранного сканера."));
    EXPECT_TRUE(covers(*f, "Подготовка: сопряжение → SX32 → Ёё (Keyboard)"));
    EXPECT_FALSE(covers(*f, "\xF0\x9F\x90\x88"));  // U+1F408, a cat: no glyph
  }
}

TEST(Typeface, WidthsScaleAndKern) {
  const double w = textWidth(sans(), "Bluetooth", 20);
  EXPECT_GT(w, 0);
  EXPECT_NEAR(textWidth(sans(), "Bluetooth", 40), 2 * w, 1e-9);
  EXPECT_EQ(textWidth(sans(), "", 20), 0);
  // "AV" sits closer than its two letters apart; "HH" is just their sum.
  EXPECT_LT(textWidth(sans(), "AV", 100), textWidth(sans(), "A", 100) + textWidth(sans(), "V", 100) - 1);
  EXPECT_NEAR(textWidth(sans(), "HH", 100), 2 * textWidth(sans(), "H", 100), 1e-9);
  EXPECT_GT(textWidth(bold(), "SX32", 20), textWidth(sans(), "SX32", 20));
}

// Rows and columns that received any ink.
struct inkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
inkBox ink(const image& img) {
  inkBox b;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (img.at(x, y)[1] != 255 || img.at(x, y)[3] != 255) {
        b.left = std::min(b.left, x), b.right = std::max(b.right, x + 1);
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y + 1);
      }
  return b;
}

TEST(Typeface, DrawsCapitalsFromBaselineToCapHeight) {
  image img(200, 80, 0xFFFFFFFF);
  const double size = sizeForCapHeight(sans(), 30);
  drawText(img, sans(), 10, 60, "HE", size, 0x000000);
  const inkBox b = ink(img);
  EXPECT_EQ(b.top, 30);
  EXPECT_EQ(b.bottom, 60);
  EXPECT_GE(b.left, 10);
  EXPECT_LE(b.right, 10 + static_cast<int>(std::ceil(textWidth(sans(), "HE", size))));
  // Anti-aliased: the stems are solid, their edges grey.
  int solid = 0, grey = 0;
  for (size_t i = 0; i < img.rgba.size(); i += 4) {
    solid += img.rgba[i] == 0;
    grey += img.rgba[i] > 0 && img.rgba[i] < 255;
    ASSERT_TRUE(img.rgba[i] == img.rgba[i + 1] && img.rgba[i] == img.rgba[i + 2]);
    ASSERT_EQ(img.rgba[i + 3], 255);
  }
  EXPECT_GT(solid, 200);
  EXPECT_GT(grey, 0);
}

TEST(Typeface, FractionalPositionsMoveTheInk) {
  // Half a pixel to the right gives different coverage, not the same pixels rounded.
  image a(60, 40, 0xFFFFFFFF), b(60, 40, 0xFFFFFFFF);
  drawText(a, sans(), 10, 30, "l", 24, 0x000000);
  drawText(b, sans(), 10.5, 30, "l", 24, 0x000000);
  EXPECT_NE(a.rgba, b.rgba);
  long sumA = 0, sumB = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) sumA += 255 - a.rgba[i], sumB += 255 - b.rgba[i];
  EXPECT_NEAR(double(sumA), double(sumB), sumA * 0.02);  // the same amount of ink
}

TEST(Typeface, InkComposesOverStraightAlpha) {
  // On a clear image the ink keeps its colour and coverage becomes alpha; on white it blends.
  image clear(40, 40, 0xE4003A00), white(40, 40, 0xFFFFFFFF);
  drawText(clear, sans(), 5, 32, "I", 40, 0xE4003A);
  drawText(white, sans(), 5, 32, "I", 40, 0xE4003A);
  int partial = 0;
  for (size_t i = 0; i < clear.rgba.size(); i += 4) {
    const uint8_t a = clear.rgba[i + 3];
    if (!a) continue;
    EXPECT_EQ(clear.rgba[i], 0xE4);
    EXPECT_EQ(clear.rgba[i + 1], 0x00);
    EXPECT_EQ(clear.rgba[i + 2], 0x3A);
    partial += a < 255;
    // White under the same coverage: 255 + (c - 255) * a / 255 per channel.
    EXPECT_NEAR(white.rgba[i + 1], 255 - a, 1);
    EXPECT_NEAR(white.rgba[i], 255 + (0xE4 - 255) * a / 255.0, 1);
  }
  EXPECT_GT(partial, 0);
}

TEST(Typeface, InkOutsideTheImageIsClipped) {
  // A glyph hanging over the left and top edges: what falls outside must not wrap onto the
  // other end of a row, or past the buffer.
  image img(20, 20, 0xFFFFFFFF);
  drawText(img, sans(), -12, 10, "W", 30, 0x000000);
  int inked = 0;
  for (int y = 0; y < img.height; ++y) {
    EXPECT_EQ(img.at(img.width - 1, y)[0], 255) << y;
    inked += img.at(0, y)[0] < 255;
  }
  EXPECT_GT(inked, 0);
  // And over the right and bottom edges.
  image other(20, 20, 0xFFFFFFFF);
  drawText(other, sans(), 12, 26, "W", 30, 0x000000);
  inked = 0;
  for (int y = 0; y < other.height; ++y) {
    EXPECT_EQ(other.at(0, y)[0], 255) << y;
    inked += other.at(other.width - 1, y)[0] < 255;
  }
  EXPECT_GT(inked, 0);
}

TEST(Typeface, OverlappingGlyphsNeverLightenEachOther) {
  // A combining stroke (no advance of its own) drawn across a letter: where both cover a pixel
  // it is at least as dark as under the letter alone.
  ASSERT_TRUE(covers(sans(), "l\u0336"));
  image alone(40, 40, 0xFFFFFFFF), both(40, 40, 0xFFFFFFFF);
  drawText(alone, sans(), 10, 30, "l", 30, 0x000000);
  drawText(both, sans(), 10, 30, "l\u0336", 30, 0x000000);
  int darker = 0;
  for (size_t i = 0; i < alone.rgba.size(); i += 4) {
    ASSERT_LE(both.rgba[i], alone.rgba[i]) << "pixel " << i / 4;
    darker += both.rgba[i] < alone.rgba[i];
  }
  EXPECT_GT(darker, 0);
}

TEST(Typeface, OutlinesMatchTheMetrics) {
  const double size = sizeForCapHeight(sans(), 10);
  const std::string d = textPath(sans(), 3, 20, "HI", size);
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d.front(), 'M');
  EXPECT_EQ(d.back(), 'Z');
  // Both letters are closed straight-sided contours: H one, I one.
  EXPECT_EQ(std::count(d.begin(), d.end(), 'M'), 2);
  EXPECT_EQ(std::count(d.begin(), d.end(), 'Z'), 2);
  EXPECT_EQ(d.find_first_of("QC"), std::string::npos);
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  // Commands, then pairs of numbers with at most three decimals.
  const std::regex point(R"((-?[0-9]+(\.[0-9]{1,3})?) (-?[0-9]+(\.[0-9]{1,3})?))");
  int points = 0;
  for (size_t i = 0; i < d.size();) {
    const size_t next = d.find_first_of("MLQCZ", i + 1);
    const std::string part = d.substr(i + 1, next == std::string::npos ? std::string::npos : next - i - 1);
    if (d[i] != 'Z') {
      ASSERT_TRUE(std::regex_match(part, point)) << d[i] << part;
      const double x = std::stod(part), y = std::stod(part.substr(part.find(' ') + 1));
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      ++points;
    }
    i = next == std::string::npos ? d.size() : next;
  }
  EXPECT_GE(points, 16);
  EXPECT_NEAR(minY, 10, 0.002);  // cap height above the baseline at 20
  EXPECT_NEAR(maxY, 20, 0.002);
  EXPECT_GT(minX, 3);
  EXPECT_LT(maxX, 3 + textWidth(sans(), "HI", size));
  // Curved letters use quadratic segments.
  EXPECT_NE(textPath(sans(), 0, 0, "O", 10).find('Q'), std::string::npos);
}

TEST(Typeface, Decimals) {
  struct decimalCase {
    double v;
    const char* text;
  };
  for (const auto& c : {decimalCase{1, "1"},
                        {2.5, "2.5"},
                        {-0.0001, "0"},
                        {1234.5678, "1234.568"},
                        {0.125, "0.125"},
                        {-3.25, "-3.25"},
                        {10, "10"}}) {
    std::string s;
    appendDecimal(s, c.v);
    EXPECT_EQ(s, c.text) << c.v;
  }
}

TEST(Typeface, LicenceTravelsWithTheFonts) {
  const std::string_view l = fontLicense();
  EXPECT_NE(l.find("Copyright (c) 2003 by Bitstream, Inc."), std::string_view::npos);
  EXPECT_NE(l.find("DejaVu changes are in public domain"), std::string_view::npos);
  EXPECT_NE(l.find("shall\nbe included in all copies"), std::string_view::npos);
}

}  // namespace
}  // namespace tavo
