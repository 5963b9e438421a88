#pragma once
// The configuration symbols as SVG, for printing: bars as rectangles on a white ground that
// includes the quiet zones, captions as the glyph outlines of the embedded fonts (so they look
// the same in every viewer), each text also given as the aria-label of its outline.

#include <string>
#include <string_view>

#include "base/error.h"
#include "render/art.h"

namespace tavo {

// One symbol laid out as its PNG shows it, one user unit per module and `moduleMM` millimetres a
// module on paper.
Result<std::string> barcodeSVG(const barcodeAsset& a, double moduleMM);

// An A4 page with the three symbols in the order the operator scans them, each with the
// instruction page 1 gives for that step under it.
Result<std::string> sheetSVG(double moduleMM);

// Page 1's instruction for the step that scans a code ("" for another code).
std::string_view scanInstruction(std::string_view code);

}  // namespace tavo
