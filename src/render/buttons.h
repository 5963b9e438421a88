#pragma once
// Colours and fonts of the owner-drawn push buttons, by control id and drawing state.

#include <cstdint>

#include "render/palette.h"

namespace tavo {

enum class buttonClass { primary, footer, plain };
buttonClass classOfButton(int id);

// Drawing state flags as the draw-item record carries them.
inline constexpr unsigned kOdsSelected = 0x0001;
inline constexpr unsigned kOdsDisabled = 0x0004;
inline constexpr unsigned kOdsFocus = 0x0010;

struct buttonKeys {
  colorKey outer;  // the corners outside the rounded shape
  colorKey border;
  colorKey face;
  colorKey text;
  bool whiteText;  // primary buttons write in #FFFFFF, which is no palette key
};
buttonKeys buttonColorKeys(int id, unsigned state, int currentPage);

struct buttonColors {
  uint32_t outer, border, face, text;  // 0xRRGGBB
};
buttonColors buttonPalette(int id, unsigned state, int currentPage, bool dark);

enum class buttonFont { normalFont, smallFont, sectionFont };
buttonFont captionFont(int id);

inline constexpr int kButtonRadius = 8;
inline constexpr int kCaptionInset = 5;  // left and right, 96-DPI units

}  // namespace tavo
