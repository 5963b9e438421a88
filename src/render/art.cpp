#include "render/art.h"

#include <string>

#include "base/format.h"
#include "render/code128.h"
#include "render/font.h"

namespace tavo {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0x000000FF;
constexpr int kCaptionTop = 42;
constexpr int kCodeTop = 244;

struct asset {
  std::string_view name;
  std::string_view code;  // empty for the brand mark
  std::string_view caption;
};

constexpr asset kAssets[] = {
    {kArtSX32, "SX32", "Display the Bluetooth Hardware Version"},
    {kArtSX0F, "SX0F", "Close Bluetooth"},
    {kArtSX00, "SX00", "Bluetooth Keyboard"},
    {kArtMark, "", ""},
};

void centredText(image& img, int top, std::string_view text, const textStyle& s) {
  drawText(img, (img.width - textWidth(text, s)) / 2, top, text, s);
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

Result<image> barcodeArt(std::string_view code, std::string_view caption) {
  auto values = code128B(code, true);
  if (!values) return failf("Code 128 %s: %w", code, values.error());
  const std::vector<bool> modules = code128Modules(*values);
  const int barsWidth = static_cast<int>(modules.size()) * kModulePixels;
  if (kBarsLeft + barsWidth + 10 * kModulePixels > kBarcodeWidth)
    return failf("Code 128 %s: the symbol does not fit the image", code);

  image img(kBarcodeWidth, kBarcodeHeight, kWhite);
  centredText(img, kCaptionTop, caption, {.scale = 3, .bold = false, .rgba = kBlack});
  for (size_t i = 0; i < modules.size(); ++i) {
    if (!modules[i]) continue;
    const int x = kBarsLeft + static_cast<int>(i) * kModulePixels;
    img.fill(x, kBarsTop, x + kModulePixels, kBarsBottom, kBlack);
  }
  centredText(img, kCodeTop, code, {.scale = 6, .bold = true, .rgba = kBlack});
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
    for (const asset& a : kAssets) {
      if (a.name != name) continue;
      if (a.code.empty()) return brandMark();
      return barcodeArt(a.code, a.caption);
    }
  }
  return failf("%s: no such file", path);
}

Result<raster> decodeArt(std::string_view name, uint32_t backgroundRGB) {
  auto img = readAsset(std::string("assets/") + std::string(name));
  if (!img) return failf("decode %s: %w", name, img.error());
  return blendOver(*img, backgroundRGB);
}

}  // namespace tavo
