#include "render/typeface.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "render/stb.h"

namespace tavo {

// Generated at build time from the font files (src/render/CMakeLists.txt).
namespace embedded {
extern const unsigned char kDejaVuSans[];
extern const std::size_t kDejaVuSansSize;
extern const unsigned char kDejaVuSansBold[];
extern const std::size_t kDejaVuSansBoldSize;
extern const unsigned char kFontLicense[];
extern const std::size_t kFontLicenseSize;
}  // namespace embedded

struct face {
  stbtt_fontinfo info{};
  bool ok = false;
  int capUnits = 0;  // height of "H" in font units
};

namespace {

face load(const unsigned char* data) {
  face f;
  f.ok = stbtt_InitFont(&f.info, data, stbtt_GetFontOffsetForIndex(data, 0)) != 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (f.ok && stbtt_GetCodepointBox(&f.info, 'H', &x0, &y0, &x1, &y1)) f.capUnits = y1;
  f.ok = f.ok && f.capUnits > 0;
  return f;
}

struct placed {
  int glyph;
  double x;  // pen position of the glyph's origin
};

// Glyphs of the text with their pen positions from 0, and the whole advance.
std::vector<placed> layout(const face& f, std::string_view text, double size, double* advance) {
  const double scale = stbtt_ScaleForMappingEmToPixels(&f.info, 1.0f) * size;
  std::vector<placed> out;
  double pen = 0;
  int previous = 0;
  for (size_t i = 0; i < text.size();) {
    const int glyph = stbtt_FindGlyphIndex(&f.info, static_cast<int>(nextCodePoint(text, i)));
    if (previous) pen += stbtt_GetGlyphKernAdvance(&f.info, previous, glyph) * scale;
    out.push_back({glyph, pen});
    int width = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&f.info, glyph, &width, &bearing);
    pen += width * scale;
    previous = glyph;
  }
  if (advance) *advance = pen;
  return out;
}

}  // namespace

Result<const face*> openFace(typeface t) {
  static const face sans = load(embedded::kDejaVuSans);
  static const face bold = load(embedded::kDejaVuSansBold);
  const face& f = t == typeface::sans ? sans : bold;
  if (!f.ok)
    return failf("the embedded font %s does not load", t == typeface::sans ? "DejaVu Sans" : "DejaVu Sans Bold");
  return &f;
}

double capHeight(const face& f, double size) {
  return f.capUnits * stbtt_ScaleForMappingEmToPixels(&f.info, 1.0f) * size;
}

double sizeForCapHeight(const face& f, double cap) { return cap / capHeight(f, 1.0); }

bool covers(const face& f, std::string_view text) {
  for (size_t i = 0; i < text.size();)
    if (stbtt_FindGlyphIndex(&f.info, static_cast<int>(nextCodePoint(text, i))) == 0) return false;
  return true;
}

double textWidth(const face& f, std::string_view text, double size) {
  double advance = 0;
  layout(f, text, size, &advance);
  return advance;
}

void drawText(image& img, const face& f, double x, double baseline, std::string_view text, double size, uint32_t rgb) {
  const float scale = stbtt_ScaleForMappingEmToPixels(&f.info, static_cast<float>(size));
  // Glyph coverage is summed into one buffer first, so that where two glyphs' edges share a pixel
  // it is not darkened twice.
  std::vector<uint8_t> cover(static_cast<size_t>(img.width) * img.height, 0);
  const double originY = std::floor(baseline);
  const float shiftY = static_cast<float>(baseline - originY);
  std::vector<uint8_t> glyphPixels;
  for (const placed& g : layout(f, text, size, nullptr)) {
    const double originX = std::floor(x + g.x);
    const float shiftX = static_cast<float>(x + g.x - originX);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBoxSubpixel(&f.info, g.glyph, scale, scale, shiftX, shiftY, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) continue;
    glyphPixels.assign(static_cast<size_t>(w) * h, 0);
    stbtt_MakeGlyphBitmapSubpixel(&f.info, glyphPixels.data(), w, h, w, scale, scale, shiftX, shiftY, g.glyph);
    const int left = static_cast<int>(originX) + x0, top = static_cast<int>(originY) + y0;
    for (int row = 0; row < h; ++row) {
      const int py = top + row;
      if (py < 0 || py >= img.height) continue;
      for (int col = 0; col < w; ++col) {
        const int px = left + col;
        if (px < 0 || px >= img.width) continue;
        uint8_t& c = cover[static_cast<size_t>(py) * img.width + px];
        c = static_cast<uint8_t>(std::min(255, c + glyphPixels[static_cast<size_t>(row) * w + col]));
      }
    }
  }
  const int ink[3] = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
  for (int py = 0; py < img.height; ++py) {
    for (int px = 0; px < img.width; ++px) {
      const int a = cover[static_cast<size_t>(py) * img.width + px];
      if (!a) continue;
      uint8_t* p = img.at(px, py);
      // Straight-alpha "over": the ink with alpha a over the pixel with its own alpha.
      const int below = p[3] * (255 - a);  // scaled by 255
      const int outA = a * 255 + below;    // scaled by 255
      for (int ch = 0; ch < 3; ++ch)
        p[ch] = static_cast<uint8_t>((ink[ch] * a * 255 + p[ch] * below + outA / 2) / outA);
      p[3] = static_cast<uint8_t>((outA + 127) / 255);
    }
  }
}

std::string textPath(const face& f, double x, double baseline, std::string_view text, double size) {
  const double scale = stbtt_ScaleForMappingEmToPixels(&f.info, 1.0f) * size;
  std::string d;
  for (const placed& g : layout(f, text, size, nullptr)) {
    stbtt_vertex* v = nullptr;
    const int n = stbtt_GetGlyphShape(&f.info, g.glyph, &v);
    auto point = [&](char cmd, double fx, double fy) {
      if (cmd) d += cmd;
      appendDecimal(d, x + g.x + fx * scale);
      d += ' ';
      appendDecimal(d, baseline - fy * scale);
    };
    for (int i = 0; i < n; ++i) {
      switch (v[i].type) {
        case STBTT_vmove:
          if (i) d += 'Z';
          point('M', v[i].x, v[i].y);
          break;
        case STBTT_vline: point('L', v[i].x, v[i].y); break;
        case STBTT_vcurve:
          point('Q', v[i].cx, v[i].cy);
          d += ' ';
          point(0, v[i].x, v[i].y);
          break;
        case STBTT_vcubic:
          point('C', v[i].cx, v[i].cy);
          d += ' ';
          point(0, v[i].cx1, v[i].cy1);
          d += ' ';
          point(0, v[i].x, v[i].y);
          break;
        default: break;
      }
    }
    if (n > 0) d += 'Z';
    stbtt_FreeShape(&f.info, v);
  }
  return d;
}

void appendDecimal(std::string& out, double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  if (r.ec != std::errc()) return out.append("0"), void();
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  while (s.back() == '0') s.remove_suffix(1);
  if (s.back() == '.') s.remove_suffix(1);
  if (s == "-0") s = "0";
  out += s;
}

std::string_view fontLicense() {
  return {reinterpret_cast<const char*>(embedded::kFontLicense), embedded::kFontLicenseSize};
}

}  // namespace tavo
