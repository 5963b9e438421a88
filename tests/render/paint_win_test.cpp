#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/art.h"
#include "render/layout.h"
#include "stretch.h"
#include "win/paint.h"
#include "win/paint_gdi.h"
#include "win/theme.h"

namespace tavo {
namespace {

// A 32-bit top-down DIB selected into a memory DC, whose pixels the test reads back.
struct canvas {
  int width, height;
  dcOwned dc{CreateCompatibleDC(nullptr)};
  void* bits = nullptr;
  gdiOwned bmp;
  selection sel;

  canvas(int w, int h) : width(w), height(h), bmp(makeDIB(w, h, &bits)), sel(dc.get(), bmp.get()) {}
  static HBITMAP makeDIB(int w, int h, void** bits) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
  }
  // 0xRRGGBB at (x, y).
  uint32_t at(int x, int y) {
    GdiFlush();
    const uint8_t* p = static_cast<const uint8_t*>(bits) + (static_cast<size_t>(y) * width + x) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  raster copy() {
    GdiFlush();
    const auto* p = static_cast<const uint8_t*>(bits);
    return {width, height, std::vector<uint8_t>(p, p + static_cast<size_t>(width) * height * 4)};
  }
};

struct paintFixture : testing::Test {
  void SetUp() override {
    setDarkTheme(false);
    ASSERT_TRUE(initTheme());
  }
  void TearDown() override {
    setDarkTheme(false);
    deleteBrushes();
  }
  fontSet fonts() {
    HFONT f = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    return {f, f, f, f, f, f};
  }
};

uint32_t rgb(colorKey k) { return color(k); }

TEST_F(paintFixture, ArtworkIsDecoded) {
  ASSERT_NE(art("SX32"), nullptr);
  EXPECT_EQ(art("SX0F")->width, scaledRect(kLowerBarcode, 96).width());  // drawn for its area
  EXPECT_EQ(art("Logo")->height, kMarkHeight);
  EXPECT_EQ(art("Nope"), nullptr);
}

TEST_F(paintFixture, TwoSwitchesReturnToLightWithoutKeepingBrushes) {
  brush(RGB(1, 2, 3));
  brush(RGB(4, 5, 6));
  EXPECT_EQ(brush(RGB(1, 2, 3)), brush(RGB(1, 2, 3)));
  EXPECT_EQ(cachedBrushes(), 2u);

  ASSERT_TRUE(toggleTheme({}));
  EXPECT_TRUE(darkTheme());
  EXPECT_EQ(cachedBrushes(), 0u);
  EXPECT_EQ(themeButtonText(), "Светлая тема");
  const raster* logo = art("Logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ((std::vector<uint8_t>(logo->pixels.begin(), logo->pixels.begin() + 4)),
            (std::vector<uint8_t>{0x1D, 0x1B, 0x1B, 0}));
  EXPECT_EQ(art("SX32")->pixels[0], 0xFF);  // barcodes stay on white

  brush(RGB(7, 8, 9));
  ASSERT_TRUE(toggleTheme({}));
  EXPECT_FALSE(darkTheme());
  EXPECT_EQ(cachedBrushes(), 0u);
  EXPECT_EQ(themeButtonText(), "Тёмная тема");
}

TEST_F(paintFixture, ControlColourByRole) {
  canvas c(4, 4);
  HWND plain = reinterpret_cast<HWND>(uintptr_t(0x1230)), log = reinterpret_cast<HWND>(uintptr_t(0x1240));
  setControlRole(log, "Log");
  EXPECT_EQ(controlColor(c.dc.get(), plain, WM_CTLCOLORSTATIC), brush(colour(colorKey::Card)));
  EXPECT_EQ(GetTextColor(c.dc.get()), colour(colorKey::Text));
  EXPECT_EQ(GetBkMode(c.dc.get()), OPAQUE);
  EXPECT_EQ(controlColor(c.dc.get(), log, WM_CTLCOLOREDIT), brush(colour(colorKey::LogBackground)));
  EXPECT_EQ(GetBkColor(c.dc.get()), colour(colorKey::LogBackground));
  ASSERT_TRUE(initTheme());  // a new start forgets the roles
  EXPECT_EQ(controlRole(log), "");
}

TEST_F(paintFixture, Page1Background) {
  canvas c(900, 736);
  paintClient(c.dc.get(), {0, 0, 900, 736}, {96, 1, true, "SX0F"});
  EXPECT_EQ(c.at(450, 40), rgb(colorKey::Surface));  // header band
  EXPECT_EQ(c.at(450, 85), rgb(colorKey::Border));   // its separator
  EXPECT_EQ(c.at(30, 84), rgb(colorKey::Accent));    // accent strip
  EXPECT_EQ(c.at(10, 95), rgb(colorKey::Background));
  EXPECT_EQ(c.at(200, 200), rgb(colorKey::Card));     // first card
  EXPECT_EQ(c.at(28, 150), rgb(colorKey::Border));    // its left border
  EXPECT_EQ(c.at(49, 125), rgb(colorKey::Accent));    // its accent mark
  EXPECT_EQ(c.at(395, 293), 0xFFFFFFu);               // SX32 image
  EXPECT_EQ(c.at(395, 494), 0xFFFFFFu);               // SX0F image
  EXPECT_EQ(c.at(450, 720), rgb(colorKey::Surface));  // footer band
  EXPECT_EQ(c.at(450, 691), rgb(colorKey::Border));

  paintClient(c.dc.get(), {0, 0, 900, 736}, {96, 1, false, ""});
  EXPECT_EQ(c.at(600, 400), rgb(colorKey::LogBackground));  // placeholders
  EXPECT_EQ(c.at(394, 350), rgb(colorKey::Border));
  EXPECT_EQ(c.at(600, 600), rgb(colorKey::LogBackground));
}

TEST_F(paintFixture, DarkThemeLogoAndPage2) {
  ASSERT_TRUE(toggleTheme({}));
  canvas c(900, 736);
  paintClient(c.dc.get(), {0, 0, 900, 736}, {96, 2, true, "SX00"});
  EXPECT_EQ(c.at(29, 23), 0x1B1B1Du);                    // the mark's transparent corner shows Surface
  EXPECT_EQ(c.at(600, 400), rgb(colorKey::Card));        // no barcodes on page 2
  EXPECT_EQ(c.at(450, 242), rgb(colorKey::Background));  // between the first two cards
}

TEST_F(paintFixture, BarcodesAreCopiedOneToOneAndKeepTheirModules) {
  for (int dpi : {96, 120, 123, 144}) {
    SCOPED_TRACE(dpi);
    ASSERT_TRUE(initTheme(dpi));
    const rect a = scaledRect(kUpperBarcode, dpi);
    ASSERT_EQ(art("SX32")->width, a.width());
    ASSERT_EQ(art("SX32")->height, a.height());
    const rect lower = scaledRect(kLowerBarcode, dpi);
    EXPECT_EQ(art("SX0F")->width, lower.width());
    EXPECT_EQ(art("SX00")->height, lower.height());
    canvas c(scaled(kClientWidth, dpi), scaled(kClientHeight, dpi));
    fill(c.dc.get(), 0, 0, c.width, c.height, RGB(255, 255, 255));
    paintImage(c.dc.get(), "SX32", kUpperBarcode.left, kUpperBarcode.top, kUpperBarcode.width(), kUpperBarcode.height(),
               dpi);
    const raster shown = c.copy();
    // What GDI put on the screen is the prepared image, pixel for pixel.
    const raster* img = art("SX32");
    for (int y = 0; y < a.height(); ++y)
      ASSERT_TRUE(std::equal(img->pixels.begin() + size_t(y) * a.width() * 4,
                             img->pixels.begin() + size_t(y + 1) * a.width() * 4,
                             shown.pixels.begin() + (size_t(a.top + y) * shown.width + a.left) * 4,
                             [](uint8_t p, uint8_t q) { return p == q; }))
          << "row " << y;
    const double module = double(kModulePixels) * a.width() / kBarcodeWidth;
    const std::vector<int> runs = testing_support::darkRuns(shown, a.top + a.height() / 2);
    ASSERT_EQ(runs.size(), 49u);
    for (int run : runs) {
      if (dpi % 24 == 0) {
        EXPECT_EQ(run % int(module), 0) << run;
      }
      // At every DPI the bars on the screen are whole modules of the shown width.
      EXPECT_EQ(run % (a.width() / kBarcodeModules), 0) << run;
      const double modules = std::round(run / module);
      EXPECT_LE(std::abs(run - modules * module), module / 2) << run;
    }
  }
  ASSERT_TRUE(initTheme());
}

DRAWITEMSTRUCT item(HDC dc, int id, UINT state, int w, int h) {
  DRAWITEMSTRUCT d{};
  d.CtlType = ODT_BUTTON;
  d.CtlID = id;
  d.itemState = state;
  d.hDC = dc;
  d.rcItem = {10, 10, 10 + w, 10 + h};
  return d;
}

TEST_F(paintFixture, ButtonColours) {
  const fontSet f = fonts();
  const buttonPaint page1{96, 1, &f, nullptr, nullptr};
  canvas c(300, 80);
  ASSERT_TRUE(drawButton(item(c.dc.get(), 104, ODS_DISABLED, 218, 36), page1));
  EXPECT_EQ(c.at(10 + 109, 10 + 3), rgb(colorKey::Disabled));
  EXPECT_EQ(c.at(10, 10), rgb(colorKey::Card));  // a corner outside the rounded shape

  ASSERT_TRUE(drawButton(item(c.dc.get(), 121, ODS_FOCUS, 214, 50), page1));
  EXPECT_EQ(c.at(10, 10 + 25), rgb(colorKey::Accent));  // focused plain button: Accent border
  EXPECT_EQ(c.at(12, 10 + 25), rgb(colorKey::Surface));

  ASSERT_TRUE(drawButton(item(c.dc.get(), 106, 0, 214, 29), page1));
  EXPECT_EQ(c.at(10, 10), rgb(colorKey::Background));
  ASSERT_TRUE(drawButton(item(c.dc.get(), 106, 0, 214, 29), {96, 2, &f, nullptr, nullptr}));
  EXPECT_EQ(c.at(10, 10), rgb(colorKey::Card));

  DRAWITEMSTRUCT notButton = item(c.dc.get(), 120, 0, 10, 10);
  notButton.CtlType = ODT_COMBOBOX;
  EXPECT_FALSE(drawButton(notButton, page1));
}

TEST_F(paintFixture, SearchRingOnTheButton) {
  const fontSet f = fonts();
  ringVisual ring;
  ring.visible = true;
  ring.percent = 50;
  canvas c(300, 80);
  ASSERT_TRUE(drawButton(item(c.dc.get(), 101, 0, 214, 50), {96, 2, &f, &ring, nullptr}));
  // Ring 44 px, right edge 8 px inside: (172..216) x (3..47) relative to the button.
  const int left = 10 + 162, top = 10 + 3, cx = left + 22;
  EXPECT_EQ(c.at(left + 44 - 4, top + 22), rgb(colorKey::Accent));  // three o'clock: swept
  EXPECT_EQ(c.at(left + 3, top + 22), rgb(colorKey::Border));       // nine o'clock: track
  EXPECT_EQ(c.at(cx - 8, top + 12), rgb(colorKey::Surface));        // inside the ring: face

  ring.visible = false;  // the caption again: no ring pixels
  ASSERT_TRUE(drawButton(item(c.dc.get(), 101, 0, 214, 50), {96, 2, &f, &ring, nullptr}));
  EXPECT_EQ(c.at(left + 44 - 4, top + 22), rgb(colorKey::Surface));
}

TEST_F(paintFixture, LowButtonShowsNoRing) {
  const fontSet f = fonts();
  canvas c(100, 20);
  fill(c.dc.get(), 0, 0, 100, 20, RGB(1, 2, 3));
  drawSearchRing(c.dc.get(), {0, 0, 100, 7}, "Поиск BLE", 0, 0, 50, 96, f);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(c.at(x, y), 0x010203u);
}

TEST_F(paintFixture, UnbufferedDrawingGoesStraightToTheTarget) {
  canvas c(4, 4);
  offscreen none(c.dc.get(), 0, 0);
  EXPECT_FALSE(none.buffered());
  EXPECT_EQ(none.dc(), c.dc.get());
  offscreen some(c.dc.get(), 4, 4);
  EXPECT_TRUE(some.buffered());
}

TEST(WindowSize, FrameAddsTheSameAtEveryDPI) {
  const outerSize a = windowSize(96), b = windowSize(144);
  EXPECT_GT(a.width, 900);
  EXPECT_GT(a.height, 736);
  EXPECT_EQ(b.width - 1350, a.width - 900);
  EXPECT_EQ(b.height - 1104, a.height - 736);
}

}  // namespace
}  // namespace tavo
