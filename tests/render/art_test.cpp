#include "render/art.h"

#include <gtest/gtest.h>

#include "render/code128.h"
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

TEST(Art, BarcodesAreOpaqueBlackOnWhite) {
  for (auto name : {kArtSX32, kArtSX0F, kArtSX00}) {
    SCOPED_TRACE(name);
    auto onWhite = decodeArt(name, 0xFFFFFF), onDark = decodeArt(name, 0x1B1B1D);
    ASSERT_TRUE(onWhite && onDark);
    EXPECT_EQ(onWhite->width, kBarcodeWidth);
    EXPECT_EQ(onWhite->height, kBarcodeHeight);
    EXPECT_EQ(onWhite->pixels, onDark->pixels);
    for (size_t i = 0; i < onWhite->pixels.size(); i += 4) {
      const uint32_t v = rgbAt(*onWhite, int(i / 4 % kBarcodeWidth), int(i / 4 / kBarcodeWidth));
      ASSERT_TRUE(v == 0 || v == 0xFFFFFF) << "pixel " << i / 4;
    }
  }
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
  EXPECT_FALSE(readAsset("SORNVAL_CODE128_SX32.png"));  // only under assets/
}

}  // namespace
}  // namespace tavo
