#include "render/svg.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "render/code128.h"
#include "render/export.h"
#include "modules.h"

namespace tavo {
namespace {

struct box {
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
};

struct textPathInfo {
  std::string label;
  box bounds;  // of every point of the path, control points included
};

struct barsInfo {
  double x = 0, y = 0, scale = 1;  // the group's placement
  std::vector<int> widths;         // bar, space, bar, ... in modules
  double height = 0;               // of the bars, in modules
  int first = -1;                  // the first bar's x
};

struct svgInfo {
  std::string width, height, viewBox;
  std::vector<textPathInfo> texts;
  std::vector<barsInfo> bars;
  std::vector<std::string> groupIds;
};

// The text between `open` and the next quote after position `from`; npos-safe.
std::string between(const std::string& s, const std::string& open, size_t& from) {
  const size_t a = s.find(open, from);
  if (a == std::string::npos) return from = std::string::npos, "";
  const size_t b = s.find('"', a + open.size());
  from = b;
  return s.substr(a + open.size(), b - a - open.size());
}

// The numbers of path data in order (commands skipped).
std::vector<double> numbers(const std::string& d) {
  std::vector<double> out;
  const char* p = d.c_str();
  while (*p) {
    if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '.') {
      char* end = nullptr;
      out.push_back(std::strtod(p, &end));
      p = end;
    } else {
      ++p;
    }
  }
  return out;
}

svgInfo parse(const std::string& svg) {
  svgInfo out;
  size_t at = svg.find("<svg ");
  out.width = between(svg, "width=\"", at);
  out.height = between(svg, "height=\"", at);
  out.viewBox = between(svg, "viewBox=\"", at);
  for (size_t i = 0; (i = svg.find("<path aria-label=\"", i)) != std::string::npos;) {
    textPathInfo t;
    t.label = between(svg, "aria-label=\"", i);
    const std::vector<double> v = numbers(between(svg, " d=\"", i));
    for (size_t k = 0; k + 1 < v.size(); k += 2)
      t.bounds = {std::min(t.bounds.left, v[k]), std::min(t.bounds.top, v[k + 1]), std::max(t.bounds.right, v[k]),
                  std::max(t.bounds.bottom, v[k + 1])};
    out.texts.push_back(t);
  }
  for (size_t i = 0; (i = svg.find("<g class=\"bars\" transform=\"", i)) != std::string::npos;) {
    barsInfo b;
    const std::string transform = between(svg, "transform=\"", i);
    if (std::sscanf(transform.c_str(), "translate(%lf %lf) scale(%lf)", &b.x, &b.y, &b.scale) < 2) break;
    const size_t close = svg.find("</g>", i);
    int end = -1;
    for (size_t r = i; (r = svg.find("<rect ", r)) < close;) {
      const int x = std::stoi(between(svg, "x=\"", r));
      EXPECT_EQ(between(svg, "y=\"", r), "0");
      const int w = std::stoi(between(svg, "width=\"", r));
      b.height = std::stod(between(svg, "height=\"", r));
      if (end < 0) b.first = x;
      else b.widths.push_back(x - end);  // the space before this bar
      b.widths.push_back(w);
      end = x + w;
    }
    out.bars.push_back(b);
  }
  for (size_t i = 0; (i = svg.find("<g id=\"", i)) != std::string::npos;)
    out.groupIds.push_back(between(svg, "<g id=\"", i));
  return out;
}

bool overlaps(const box& a, const box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(Svg, SymbolIsItsPNGInVectorForm) {
  for (const barcodeAsset& a : barcodeAssets()) {
    SCOPED_TRACE(a.code);
    auto svg = barcodeSVG(a, kPrintModuleMM);
    ASSERT_TRUE(svg) << svg.error().text;
    const svgInfo s = parse(*svg);
    // One user unit is a module, 0.30 mm on paper; the layout is the PNG's, eight pixels a module.
    EXPECT_EQ(s.viewBox, "0 0 115 38.375");
    EXPECT_EQ(s.width, "34.5mm");
    ASSERT_EQ(s.height.substr(s.height.size() - 2), "mm");
    EXPECT_NEAR(std::stod(s.height), 38.375 * kPrintModuleMM, 0.0005);

    ASSERT_EQ(s.bars.size(), 1u);
    const barsInfo& b = s.bars[0];
    EXPECT_EQ(b.widths, testing_support::moduleWidths(a.code));
    EXPECT_EQ(b.first, 0);
    EXPECT_EQ(b.x, kBarsLeft / 8.0);
    EXPECT_EQ(b.y, kBarsTop / 8.0);
    EXPECT_EQ(b.height, (kBarsBottom - kBarsTop) / 8.0);
    int modules = 0;
    for (int w : b.widths) modules += w;
    EXPECT_GE(b.x, 10);  // quiet zones of ten modules at least
    EXPECT_GE(115 - b.x - modules, 10);

    ASSERT_EQ(s.texts.size(), 2u);
    EXPECT_EQ(s.texts[0].label, a.caption);
    EXPECT_EQ(s.texts[1].label, a.code);
    const box barsBox{b.x, b.y, b.x + modules, b.y + b.height};
    EXPECT_LT(s.texts[0].bounds.bottom, barsBox.top);
    EXPECT_GT(s.texts[1].bounds.top, barsBox.bottom);
    for (const textPathInfo& t : s.texts) {
      EXPECT_GT(t.bounds.left, 0);
      EXPECT_LT(t.bounds.right, 115);
      EXPECT_NEAR(t.bounds.left + t.bounds.right, 115, 0.5);  // centred
    }
  }
}

TEST(Svg, SheetHoldsTheSymbolsInScanningOrder) {
  auto svg = sheetSVG(kPrintModuleMM);
  ASSERT_TRUE(svg) << svg.error().text;
  const svgInfo s = parse(*svg);
  EXPECT_EQ(s.width, "210mm");
  EXPECT_EQ(s.height, "297mm");
  EXPECT_EQ(s.viewBox, "0 0 210 297");
  EXPECT_EQ(s.groupIds, (std::vector<std::string>{"SX32", "SX0F", "SX00"}));
  ASSERT_EQ(s.bars.size(), 3u);
  // The heading, then caption, code and instruction a symbol.
  ASSERT_EQ(s.texts.size(), 1u + 3 * 3);
  EXPECT_EQ(s.texts[0].label, "Подготовка: сопряжение → SX32 → SX0F → удаление связи → SX00");
  const std::string_view instructions[] = {
      "Установите курсор в поле и считайте SX32.",
      "Считайте SX0F. После подтверждения программа удалит сопряжение выбранного сканера из Windows.",
      "Отсканируйте SX00 (Bluetooth Keyboard) и подтвердите переключение.",
  };
  double previousBottom = s.texts[0].bounds.bottom;
  for (size_t i = 0; i < 3; ++i) {
    const barcodeAsset& a = barcodeAssets()[i];
    SCOPED_TRACE(a.code);
    const barsInfo& b = s.bars[i];
    EXPECT_EQ(b.widths, testing_support::moduleWidths(a.code));
    EXPECT_EQ(b.scale, kPrintModuleMM);
    EXPECT_EQ(b.height * b.scale, 15);  // mm
    int modules = 0;
    for (int w : b.widths) modules += w;
    const box barsBox{b.x, b.y, b.x + modules * b.scale, b.y + b.height * b.scale};
    EXPECT_NEAR(barsBox.left + barsBox.right, 210, 1e-9);  // centred on the page
    // Nothing printed in the bars' rows within ten modules of them.
    const box quiet{barsBox.left - 10 * b.scale, barsBox.top, barsBox.right + 10 * b.scale, barsBox.bottom};
    for (const textPathInfo& t : s.texts) EXPECT_FALSE(overlaps(t.bounds, quiet)) << t.label;

    const textPathInfo& caption = s.texts[1 + 3 * i];
    const textPathInfo& code = s.texts[2 + 3 * i];
    const textPathInfo& instruction = s.texts[3 + 3 * i];
    EXPECT_EQ(caption.label, a.caption);
    EXPECT_EQ(code.label, a.code);
    EXPECT_EQ(instruction.label, instructions[i]);
    EXPECT_EQ(scanInstruction(a.code), instructions[i]);
    // Top to bottom: caption, bars, code, instruction, and the block below the one before.
    EXPECT_GT(caption.bounds.top, previousBottom);
    EXPECT_LT(caption.bounds.bottom, barsBox.top);
    EXPECT_GT(code.bounds.top, barsBox.bottom);
    EXPECT_GT(instruction.bounds.top, code.bounds.bottom);
    previousBottom = instruction.bounds.bottom;
    for (const textPathInfo& t : {caption, code, instruction}) {
      EXPECT_GE(t.bounds.left, 15) << t.label;  // within the margins
      EXPECT_LE(t.bounds.right, 195) << t.label;
    }
  }
  EXPECT_LT(previousBottom, 297 - 15);
  EXPECT_EQ(scanInstruction("SX99"), "");
}

TEST(Svg, TextIsEscaped) {
  const barcodeAsset odd{"x.png", "A&B", "<Tag> \"quoted\" & more"};
  auto svg = barcodeSVG(odd, 0.3);
  ASSERT_TRUE(svg);
  EXPECT_NE(svg->find("aria-label=\"&lt;Tag&gt; &quot;quoted&quot; &amp; more\""), std::string::npos);
  EXPECT_NE(svg->find("<title>A&amp;B: &lt;Tag&gt;"), std::string::npos);
  EXPECT_EQ(svg->find("<Tag>"), std::string::npos);
  EXPECT_FALSE(barcodeSVG({"x.png", "\x01", ""}, 0.3));
}

}  // namespace
}  // namespace tavo
