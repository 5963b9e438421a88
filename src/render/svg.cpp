#include "render/svg.h"

#include <algorithm>
#include <span>
#include <vector>

#include "base/format.h"
#include "render/code128.h"
#include "render/typeface.h"

namespace tavo {
namespace {

struct instruction {
  std::string_view code, text;
};
// Word for word what page 1 says at each step.
constexpr instruction kInstructions[] = {
    {"SX32", "Установите курсор в поле и считайте SX32."},
    {"SX0F", "Считайте SX0F. После подтверждения программа удалит сопряжение выбранного сканера из Windows."},
    {"SX00", "Отсканируйте SX00 (Bluetooth Keyboard) и подтвердите переключение."},
};
constexpr std::string_view kWorkflow = "Подготовка: сопряжение → SX32 → SX0F → удаление связи → SX00";

// The sheet, in millimetres: A4, the heading, then one block a symbol.
constexpr double kPageW = 210, kPageH = 297, kTextWidth = 180;
constexpr double kHeadingBaseline = 22, kHeadingCap = 2.6;
constexpr double kBlockTop = 45, kBlockPitch = 85;
// Within a block, from its top. The bars are taller than on screen: a handheld reader is easier
// to aim at them.
constexpr double kSheetCaptionBaseline = 4, kSheetCaptionCap = 2.5;
constexpr double kSheetBarsTop = 9, kSheetBarsHeight = 15;
constexpr double kSheetCodeBaseline = 31, kSheetCodeCap = 4;
constexpr double kSheetInstructionBaseline = 39, kSheetInstructionCap = 2.6;

std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string num(double v) {
  std::string s;
  appendDecimal(s, v);
  return s;
}

// The symbol's bars as rectangles, one per bar, in modules from the first bar's left edge.
Result<std::string> bars(std::string_view code, double height) {
  auto values = code128B(code, true);
  if (!values) return failf("Code 128 %s: %w", code, values.error());
  const std::vector<bool> m = code128Modules(*values);
  std::string out;
  for (size_t i = 0; i < m.size();) {
    size_t j = i;
    while (j < m.size() && m[j] == m[i]) ++j;
    if (m[i])
      out += "<rect x=\"" + std::to_string(i) + "\" y=\"0\" width=\"" + std::to_string(j - i) + "\" height=\"" +
             num(height) + "\"/>\n";
    i = j;
  }
  return out;
}

// The em size that gives the cap height, made smaller if need be so that every one of the texts
// fits in maxWidth.
Result<double> fittedSize(typeface t, std::span<const std::string_view> texts, double cap, double maxWidth) {
  auto f = openFace(t);
  if (!f) return std::unexpected(f.error());
  double size = sizeForCapHeight(**f, cap);
  for (std::string_view text : texts) size = std::min(size, size * maxWidth / textWidth(**f, text, size));
  return size;
}

// A line of text centred on centreX, as an outline path.
Result<std::string> line(typeface t, std::string_view text, double centreX, double baseline, double size) {
  auto f = openFace(t);
  if (!f) return std::unexpected(f.error());
  const double width = textWidth(**f, text, size);
  return "<path aria-label=\"" + escaped(text) + "\" d=\"" + textPath(**f, centreX - width / 2, baseline, text, size) +
         "\"/>\n";
}

// The same with the size of a cap height, shrunk to fit maxWidth.
Result<std::string> line(typeface t, std::string_view text, double centreX, double baseline, double cap,
                         double maxWidth) {
  auto size = fittedSize(t, std::span(&text, 1), cap, maxWidth);
  if (!size) return std::unexpected(size.error());
  return line(t, text, centreX, baseline, *size);
}

std::string header(double widthMM, double heightMM, double viewW, double viewH, std::string_view title) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
         num(widthMM) + "mm\" height=\"" + num(heightMM) + "mm\" viewBox=\"0 0 " + num(viewW) + " " + num(viewH) +
         "\">\n<title>" + escaped(title) + "</title>\n<rect width=\"" + num(viewW) + "\" height=\"" + num(viewH) +
         "\" fill=\"#fff\"/>\n";
}

}  // namespace

std::string_view scanInstruction(std::string_view code) {
  for (const instruction& i : kInstructions)
    if (i.code == code) return i.text;
  return {};
}

Result<std::string> barcodeSVG(const barcodeAsset& a, double moduleMM) {
  constexpr double k = 1.0 / kModulePixels;  // full-size image pixels to modules
  const double w = kBarcodeWidth * k, h = kBarcodeHeight * k;
  auto caption = line(typeface::sans, a.caption, w / 2, kCaptionBaseline * k, kCaptionCap * k, w);
  auto code = line(typeface::sansBold, a.code, w / 2, kCodeBaseline * k, kCodeCap * k, w);
  auto rects = bars(a.code, (kBarsBottom - kBarsTop) * k);
  if (!caption || !code || !rects)
    return std::unexpected(!caption ? caption.error() : !code ? code.error() : rects.error());
  return header(w * moduleMM, h * moduleMM, w, h, std::string(a.code) + ": " + std::string(a.caption)) +
         "<g fill=\"#000\">\n" + *caption + *code + "<g class=\"bars\" transform=\"translate(" + num(kBarsLeft * k) +
         " " + num(kBarsTop * k) + ")\">\n" + *rects + "</g>\n</g>\n</svg>\n";
}

Result<std::string> sheetSVG(double moduleMM) {
  std::string body;
  auto heading = line(typeface::sans, kWorkflow, kPageW / 2, kHeadingBaseline, kHeadingCap, kTextWidth);
  if (!heading) return std::unexpected(heading.error());
  body += *heading;
  // One size for every instruction line, the size at which the longest fits.
  std::vector<std::string_view> texts;
  for (const instruction& i : kInstructions) texts.push_back(i.text);
  auto textSize = fittedSize(typeface::sans, texts, kSheetInstructionCap, kTextWidth);
  if (!textSize) return std::unexpected(textSize.error());
  double top = kBlockTop;
  for (const barcodeAsset& a : barcodeAssets()) {
    auto values = code128B(a.code, true);
    if (!values) return failf("Code 128 %s: %w", a.code, values.error());
    const double barsMM = static_cast<double>(code128Modules(*values).size()) * moduleMM;
    auto caption =
        line(typeface::sans, a.caption, kPageW / 2, top + kSheetCaptionBaseline, kSheetCaptionCap, kTextWidth);
    auto code = line(typeface::sansBold, a.code, kPageW / 2, top + kSheetCodeBaseline, kSheetCodeCap, kTextWidth);
    auto text = line(typeface::sans, scanInstruction(a.code), kPageW / 2, top + kSheetInstructionBaseline, *textSize);
    auto rects = bars(a.code, kSheetBarsHeight / moduleMM);
    if (!caption || !code || !text || !rects)
      return std::unexpected(!caption ? caption.error() : !code ? code.error() : !text ? text.error() : rects.error());
    body += "<g id=\"" + std::string(a.code) + "\">\n" + *caption + "<g class=\"bars\" transform=\"translate(" +
            num((kPageW - barsMM) / 2) + " " + num(top + kSheetBarsTop) + ") scale(" + num(moduleMM) + ")\">\n" +
            *rects + "</g>\n" + *code + *text + "</g>\n";
    top += kBlockPitch;
  }
  return header(kPageW, kPageH, kPageW, kPageH, "SX32, SX0F, SX00") + "<g fill=\"#000\">\n" + body + "</g>\n</svg>\n";
}

}  // namespace tavo
