#include "render/art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "render/code128.h"
#include "modules.h"
#include "stretch.h"

namespace tavo {
namespace {

const uint8_t* px(const raster& r, int x, int y) { return &r.pixels[(static_cast<size_t>(y) * r.width + x) * 4]; }
uint32_t rgbAt(const raster& r, int x, int y) {
  const uint8_t* p = px(r, x, y);
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST(Art, BlendRounds) {
  struct blendCase {
    uint8_t c, a, b, out;
  };
  const blendCase cases[] = {
      {228, 0, 27, 27}, {228, 255, 27, 228}, {228, 128, 27, 128}, {255, 1, 0, 1}, {0, 127, 255, 128},
  };
  for (const auto& c : cases) {
    image img(1, 1, uint32_t(c.c) << 24 | uint32_t(c.c) << 16 | uint32_t(c.c) << 8 | c.a);
    const uint32_t bg = uint32_t(c.b) << 16 | uint32_t(c.b) << 8 | c.b;
    const raster r = blendOver(img, bg);
    EXPECT_EQ(r.pixels, (std::vector<uint8_t>{c.out, c.out, c.out, 0}))
        << int(c.c) << " a=" << int(c.a) << " over " << int(c.b);
  }
}

TEST(Art, BlendKeepsChannelOrder) {
  image img(1, 1, 0x11223380);  // R 0x11, G 0x22, B 0x33, A 0x80
  const raster r = blendOver(img, 0x000000);
  // (c * 128 + 127) / 255
  EXPECT_EQ(r.pixels, (std::vector<uint8_t>{0x1A, 0x11, 0x09, 0}));
}

TEST(Art, MarkShowsTheSurfaceThroughItsTransparentArea) {
  auto dark = decodeArt(kArtMark, 0x1B1B1D);
  ASSERT_TRUE(dark) << dark.error().text;
  EXPECT_EQ(dark->width, kMarkWidth);
  EXPECT_EQ(dark->height, kMarkHeight);
  EXPECT_EQ(rgbAt(*dark, 0, 0), 0x1B1B1Du);
  EXPECT_EQ(rgbAt(*dark, kMarkWidth - 1, kMarkHeight - 1), 0x1B1B1Du);
  EXPECT_EQ(rgbAt(*dark, kMarkWidth / 2, 90), kMarkColor);  // the glyph's top bar

  auto img = readAsset("assets/sornval-mark.png");
  ASSERT_TRUE(img);
  int partial = 0;
  for (size_t i = 3; i < img->rgba.size(); i += 4) partial += img->rgba[i] != 0 && img->rgba[i] != 255;
  EXPECT_GT(partial, 0);  // anti-aliased edges, so the blend matters
}

// The mark's glyph: a 360 x 400 "S" of 84-pixel strokes, leaning right by 0.3 of its height,
// centred across the image and 46 pixels from its top, each pixel covered as 4 x 4 samples tell:
// ink from column 196 to 675 and row 46 to 445; the upper stroke on the left, the lower on the right.
TEST(Art, MarkGlyphWithinItsBox) {
  const image mark = brandMark();
  ASSERT_EQ(mark.width, kMarkWidth);
  ASSERT_EQ(mark.height, kMarkHeight);
  const auto alpha = [&](int x, int y) { return mark.at(x, y)[3]; };
  int left = mark.width, top = mark.height, right = 0, bottom = 0;
  for (int y = 0; y < mark.height; ++y)
    for (int x = 0; x < mark.width; ++x)
      if (alpha(x, y)) {
        left = std::min(left, x), right = std::max(right, x + 1);
        top = std::min(top, y), bottom = std::max(bottom, y + 1);
      }
  EXPECT_EQ(left, 196);
  EXPECT_EQ(right, 676);
  EXPECT_EQ(top, 46);
  EXPECT_EQ(bottom, 446);
  // The ink of one row: from its first to past its last inked column.
  const auto run = [&](int y) {
    int first = -1, last = -1;
    for (int x = 0; x < mark.width; ++x) {
      if (!alpha(x, y)) continue;
      if (first < 0) first = x;
      last = x;
    }
    return std::pair(first, last + 1);
  };
  EXPECT_EQ(run(166), std::pair(279, 364));  // 120 below the glyph's top: the upper stroke
  EXPECT_EQ(run(326), std::pair(507, 592));  // 280 below it: the lower stroke
}

// Rows of the image whose full-size row lies in [top, bottom), as a nearest-pixel stretch maps them.
bool inBand(int y, int height, int top, int bottom) {
  const int sy = static_cast<int>((2LL * y + 1) * kBarcodeHeight / (2LL * height));
  return sy >= top && sy < bottom;
}

struct shownSize {
  int width, height;
};
// The full size and the sizes page 1 shows the barcodes at (96, 120, 123 and 144 DPI).
constexpr shownSize kSizes[] = {{920, 307}, {460, 154}, {575, 193}, {589, 197}, {690, 231}};

TEST(Art, BarcodesAreOpaqueBlackBarsOnWhiteWithGreyCaptions) {
  for (const barcodeAsset& a : barcodeAssets()) {
    for (const shownSize sz : kSizes) {
      SCOPED_TRACE(testing::Message() << a.code << " " << sz.width << " x " << sz.height);
      auto onWhite = decodeArt(a.name, 0xFFFFFF, sz.width, sz.height);
      auto onDark = decodeArt(a.name, 0x1B1B1D, sz.width, sz.height);
      ASSERT_TRUE(onWhite && onDark);
      EXPECT_EQ(onWhite->width, sz.width);
      EXPECT_EQ(onWhite->height, sz.height);
      EXPECT_EQ(onWhite->pixels, onDark->pixels);  // opaque
      int grey = 0;
      for (int y = 0; y < sz.height; ++y) {
        const bool bars = inBand(y, sz.height, kBarsTop, kBarsBottom);
        for (int x = 0; x < sz.width; ++x) {
          const uint32_t v = rgbAt(*onWhite, x, y);
          const uint32_t g = v & 0xFF;
          ASSERT_EQ(v, g * 0x010101u) << x << "," << y;  // neutral grey
          if (bars) {
            ASSERT_TRUE(g == 0 || g == 0xFF) << x << "," << y;
          }
          grey += g != 0 && g != 0xFF;
        }
      }
      EXPECT_GT(grey, 100);  // anti-aliased captions
    }
  }
}

// Ink rows and columns in a band of rows of a raster.
struct inkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
inkBox inkIn(const raster& r, int top, int bottom) {
  inkBox b;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < r.width; ++x)
      if (px(r, x, y)[1] < 0xFF) {
        b.left = std::min(b.left, x), b.right = std::max(b.right, x + 1);
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y + 1);
      }
  return b;
}

TEST(Art, CaptionsSitCentredOnTheirBaselines) {
  for (const barcodeAsset& a : barcodeAssets()) {
    for (const shownSize sz : kSizes) {
      SCOPED_TRACE(testing::Message() << a.code << " " << sz.width << " x " << sz.height);
      auto r = decodeArt(a.name, 0xFFFFFF, sz.width, sz.height);
      ASSERT_TRUE(r);
      const double scale = double(sz.height) / kBarcodeHeight;
      const int barsTop = static_cast<int>(std::ceil(kBarsTop * scale - 0.5));
      const int barsBottom = static_cast<int>(std::ceil(kBarsBottom * scale - 0.5));
      // Above the bars: the command's name, capitals from its cap height to its baseline (the
      // descenders of "y" and "p" go lower, still clear of the bars).
      const inkBox caption = inkIn(*r, 0, barsTop);
      const int baseline = static_cast<int>(std::round(kCaptionBaseline * scale));
      const int cap = static_cast<int>(std::round(kCaptionCap * scale));
      EXPECT_NEAR(caption.top, baseline - cap, 1);
      EXPECT_LT(caption.bottom, barsTop - 1);
      EXPECT_NEAR(caption.left, sz.width - caption.right, 2);  // centred
      // Below the bars: the code in bold, no descenders.
      const inkBox code = inkIn(*r, barsBottom, sz.height);
      const int codeBaseline = static_cast<int>(std::round(kCodeBaseline * scale));
      EXPECT_NEAR(code.top, codeBaseline - std::round(kCodeCap * scale), 1);
      EXPECT_NEAR(code.bottom, codeBaseline, 1);
      EXPECT_GT(code.top, barsBottom);
      EXPECT_NEAR(code.left, sz.width - code.right, 2);
    }
  }
}

TEST(Art, ShownBarsAreTheStretchOfTheFullSize) {
  // The window shows each barcode drawn for its area; where the stretch keeps every module whole
  // (a width of whole modules: 96, 120 and 144 DPI), its bars must be exactly those a nearest-pixel
  // stretch of the full-size image gives, so they keep the tested geometry. At other widths the
  // stretch would make modules uneven; there the bars are whole modules (the next test).
  for (const barcodeAsset& a : barcodeAssets()) {
    auto full = decodeArt(a.name, 0xFFFFFF);
    ASSERT_TRUE(full);
    for (const shownSize sz : kSizes) {
      if (sz.width % kBarcodeModules != 0) continue;
      SCOPED_TRACE(testing::Message() << a.code << " " << sz.width << " x " << sz.height);
      auto shown = decodeArt(a.name, 0xFFFFFF, sz.width, sz.height);
      ASSERT_TRUE(shown);
      const raster stretched = testing_support::stretchNearest(*full, sz.width, sz.height);
      int rows = 0;
      for (int y = 0; y < sz.height; ++y) {
        if (!inBand(y, sz.height, kBarsTop - 4, kBarsBottom + 4)) continue;
        const size_t row = static_cast<size_t>(y) * sz.width * 4;
        ASSERT_TRUE(std::equal(shown->pixels.begin() + row, shown->pixels.begin() + row + sz.width * 4,
                               stretched.pixels.begin() + row))
            << "row " << y;
        ++rows;
      }
      EXPECT_GT(rows, 0);
    }
  }
}

TEST(Art, ShownModulesAreWholePixelsAtEveryWidth) {
  // The areas of page 1 at 96 to 384 DPI and the widths between: every bar and space is the
  // encoder's module count times one whole module width, the largest that keeps the quiet zones.
  struct widthCase {
    int width;
    int module;
  } cases[] = {{115, 1}, {460, 4}, {520, 4}, {574, 4},  {575, 5},   {589, 5},  {633, 5},
               {690, 6}, {805, 7}, {920, 8}, {1000, 8}, {1380, 12}, {1840, 16}};
  for (const barcodeAsset& a : barcodeAssets()) {
    const std::vector<int> widths = testing_support::moduleWidths(a.code);
    for (const widthCase c : cases) {
      SCOPED_TRACE(testing::Message() << a.code << " " << c.width);
      const int height = c.width / 3;
      auto shown = decodeArt(a.name, 0xFFFFFF, c.width, height);
      ASSERT_TRUE(shown);
      std::vector<int> want;
      for (int w : widths) want.push_back(w * c.module);
      const int y = height / 2;
      EXPECT_EQ(testing_support::darkRuns(*shown, y), want);
      int first = 0;
      while (first < c.width && rgbAt(*shown, first, y) != 0) ++first;
      EXPECT_EQ(first, (2 * c.width * kBarsLeft + kBarcodeWidth) / (2 * kBarcodeWidth));  // where the stretch puts it
      int total = 0;
      for (int w : want) total += w;
      EXPECT_GE(first, kQuietModules * c.module);
      EXPECT_GE(c.width - first - total, kQuietModules * c.module);
    }
  }
}

TEST(Art, SizesOutOfRangeAreRefused) {
  EXPECT_FALSE(barcodeArt("SX32", "x", 0, 100));
  EXPECT_FALSE(barcodeArt("SX32", "x", 100, -1));
  EXPECT_FALSE(barcodeArt("SX32", "x", 100000, 100));
  // Up to sixteen times the full size each way, and down to one pixel.
  struct sizeCase {
    int width, height;
    bool made;
  } sizes[] = {
      {16 * kBarcodeWidth, 1, true},
      {16 * kBarcodeWidth + 1, 1, false},
      {1, 16 * kBarcodeHeight, true},
      {1, 16 * kBarcodeHeight + 1, false},
      {1, 1, true},
      {100, 0, false},
  };
  for (const sizeCase& c : sizes) {
    auto img = barcodeArt("SX32", "x", c.width, c.height);
    EXPECT_EQ(bool(img), c.made) << c.width << " x " << c.height;
    if (img) {
      EXPECT_EQ(img->width, c.width);
      EXPECT_EQ(img->height, c.height);
    } else {
      EXPECT_EQ(img.error().text, fmt("Code 128 SX32: no image of %d x %d pixels", c.width, c.height));
    }
  }
  EXPECT_FALSE(barcodeArt("SX\x01", "x", 100, 100));
  // The brand mark has one size.
  auto mark = decodeArt(kArtMark, 0xFFFFFF, 68, 38);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->width, kMarkWidth);
}

TEST(Art, BarsFollowTheEncoderInWholeModules) {
  struct barsCase {
    std::string_view name, code;
  };
  for (const barsCase c : {barsCase{kArtSX32, "SX32"}, {kArtSX0F, "SX0F"}, {kArtSX00, "SX00"}}) {
    SCOPED_TRACE(c.code);
    auto r = decodeArt(c.name, 0xFFFFFF);
    auto values = code128B(c.code, true);
    ASSERT_TRUE(r && values);
    std::vector<int> expected;
    for (int v : *values)
      for (char w : code128Pattern(v)) expected.push_back((w - '0') * kModulePixels);
    for (int y : {kBarsTop, (kBarsTop + kBarsBottom) / 2, kBarsBottom - 1})
      EXPECT_EQ(testing_support::darkRuns(*r, y), expected) << "row " << y;
    EXPECT_EQ(rgbAt(*r, kBarsLeft, kBarsTop), 0u);
    EXPECT_EQ(rgbAt(*r, kBarsLeft - 1, kBarsTop), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(*r, kBarsLeft, kBarsTop - 1), 0xFFFFFFu);
  }
}

TEST(Art, UnknownFileIsAnError) {
  auto r = decodeArt("missing.png", 0xFFFFFF);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "decode missing.png: assets/missing.png: no such file");
  auto sized = decodeArt("missing.png", 0xFFFFFF, 460, 154);
  ASSERT_FALSE(sized);
  EXPECT_EQ(sized.error().text, r.error().text);
  EXPECT_FALSE(readAsset("SORNVAL_CODE128_SX32.png"));  // only under assets/
}

}  // namespace
}  // namespace tavo
