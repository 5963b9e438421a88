#include "render/art.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/format.h"
#include "render/code128.h"
#include "render/typeface.h"

namespace tavo {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0x000000FF;

constexpr barcodeAsset kBarcodes[] = {
    {kArtSX32, "SX32", "Display the Bluetooth Hardware Version"},
    {kArtSX0F, "SX0F", "Close Bluetooth"},
    {kArtSX00, "SX00", "Bluetooth Keyboard"},
};

const barcodeAsset* findBarcode(std::string_view name) {
  for (const barcodeAsset& a : kBarcodes)
    if (a.name == name) return &a;
  return nullptr;
}

// One caption line centred across the image; `cap` and `baseline` are in full-size pixels, `scale`
// is the image's height over the full size. Cap height and baseline are whole pixels, so that the
// capitals' tops and the baseline stay crisp.
Status centredLine(image& img, typeface t, std::string_view text, int cap, int baseline, double scale) {
  auto f = openFace(t);
  if (!f) return fail(f.error());
  const double size = sizeForCapHeight(**f, std::max(1.0, std::round(cap * scale)));
  const double width = textWidth(**f, text, size);
  drawText(img, **f, (img.width - width) / 2, std::round(baseline * scale), text, size, 0x000000);
  return ok();
}

// The mark's glyph before slanting: an "S" of three bars joined by two upright strokes, in a
// 360 x 400 box.
bool inGlyph(double u, double v) {
  constexpr double t = 84, w = 360, h = 400;
  if (u < 0 || u > w || v < 0 || v > h) return false;
  const double mid = (h - t) / 2;
  if (v <= t || (v >= mid && v <= mid + t) || v >= h - t) return true;
  if (v < mid) return u <= t;
  return u >= w - t;
}

}  // namespace

std::span<const barcodeAsset> barcodeAssets() { return kBarcodes; }

Result<image> barcodeArt(std::string_view code, std::string_view caption) {
  return barcodeArt(code, caption, kBarcodeWidth, kBarcodeHeight);
}

Result<image> barcodeArt(std::string_view code, std::string_view caption, int width, int height) {
  if (width <= 0 || height <= 0 || width > 16 * kBarcodeWidth || height > 16 * kBarcodeHeight)
    return failf("Code 128 %s: no image of %d x %d pixels", code, width, height);
  auto values = code128B(code, true);
  if (!values) return failf("Code 128 %s: %w", code, values.error());
  const std::vector<bool> modules = code128Modules(*values);
  const int barsWidth = static_cast<int>(modules.size()) * kModulePixels;
  if (kBarsLeft + barsWidth + kQuietModules * kModulePixels > kBarcodeWidth)
    return failf("Code 128 %s: the symbol does not fit the image", code);

  image img(width, height, kWhite);
  const double scale = static_cast<double>(height) / kBarcodeHeight;
  if (Status s = centredLine(img, typeface::sans, caption, kCaptionCap, kCaptionBaseline, scale); !s)
    return fail(s.error());
  if (Status s = centredLine(img, typeface::sansBold, code, kCodeCap, kCodeBaseline, scale); !s) return fail(s.error());
  // Every module is the same whole number of pixels, the most that keep the full-size image's
  // quiet zones: a reader measures bars against each other, and a module of 5 or 6 pixels at random
  // is what makes a handheld scanner misread. The bars start where the stretched full-size image has
  // them; at the scales whose module is whole (96, 120, 144 DPI) that is the nearest-pixel stretch
  // itself.
  const int module = std::max(1, width / kBarcodeModules);
  const int left = static_cast<int>((2LL * width * kBarsLeft + kBarcodeWidth) / (2LL * kBarcodeWidth));
  std::vector<bool> barColumn(static_cast<size_t>(width));
  for (int x = left; x < width && (x - left) / module < static_cast<int>(modules.size()); ++x)
    barColumn[static_cast<size_t>(x)] = modules[static_cast<size_t>((x - left) / module)];
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>((2LL * y + 1) * kBarcodeHeight / (2LL * height));
    if (sy < kBarsTop || sy >= kBarsBottom) continue;
    for (int x = 0; x < width; ++x)
      if (barColumn[static_cast<size_t>(x)]) img.fill(x, y, x + 1, y + 1, kBlack);
  }
  return img;
}

image brandMark() {
  const uint32_t clear = kMarkColor << 8;
  image img(kMarkWidth, kMarkHeight, clear);
  // The glyph leans right by 0.3 of its height; the slanted box is centred in the image.
  constexpr double slant = 0.3, boxW = 360 + slant * 400, left = (kMarkWidth - boxW) / 2, top = 46;
  for (int y = 0; y < kMarkHeight; ++y) {
    for (int x = 0; x < kMarkWidth; ++x) {
      int covered = 0;
      for (int k = 0; k < 4; ++k) {
        for (int l = 0; l < 4; ++l) {
          const double v = y + (k + 0.5) * 0.25 - top;
          const double u = x + (l + 0.5) * 0.25 - left - slant * (400 - v);
          covered += inGlyph(u, v);
        }
      }
      if (covered) img.at(x, y)[3] = uint8_t((covered * 255 + 8) / 16);
    }
  }
  return img;
}

Result<image> readAsset(std::string_view path) {
  constexpr std::string_view dir = "assets/";
  if (path.substr(0, dir.size()) == dir) {
    const std::string_view name = path.substr(dir.size());
    if (name == kArtMark) return brandMark();
    if (const barcodeAsset* a = findBarcode(name)) return barcodeArt(a->code, a->caption);
  }
  return failf("%s: no such file", path);
}

Result<raster> decodeArt(std::string_view name, uint32_t backgroundRGB) {
  auto img = readAsset(std::string("assets/") + std::string(name));
  if (!img) return failf("decode %s: %w", name, img.error());
  return blendOver(*img, backgroundRGB);
}

Result<raster> decodeArt(std::string_view name, uint32_t backgroundRGB, int width, int height) {
  const barcodeAsset* a = findBarcode(name);
  if (!a) return decodeArt(name, backgroundRGB);
  auto img = barcodeArt(a->code, a->caption, width, height);
  if (!img) return failf("decode %s: %w", name, img.error());
  return blendOver(*img, backgroundRGB);
}

}  // namespace tavo
