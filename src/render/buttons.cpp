#include "render/buttons.h"

#include "render/controls.h"

namespace tavo {

buttonClass classOfButton(int id) {
  switch (id) {
    case ctl::startOTA:
    case ctl::recordVersion:
    case ctl::advance:
    case ctl::confirmPair:
    case ctl::backToStart: return buttonClass::primary;
    case ctl::themeButton:
    case ctl::helpLink:
    case ctl::mailLink: return buttonClass::footer;
    default: return buttonClass::plain;
  }
}

buttonKeys buttonColorKeys(int id, unsigned state, int currentPage) {
  using K = colorKey;
  const buttonClass cls = classOfButton(id);
  buttonKeys k{K::Card, K::Border, K::Surface, K::Text, false};
  // "Сохранить журнал" on page 1 sits on the window background, outside the cards.
  if (id == ctl::saveLog && currentPage == 1) k.outer = K::Background;
  if (cls == buttonClass::footer) k = {K::Surface, K::Surface, K::Surface, K::Accent, false};

  const bool disabled = state & kOdsDisabled, pressed = state & kOdsSelected;
  if (disabled) {
    k.border = K::Border, k.face = K::Disabled, k.text = K::DisabledText;
  } else if (cls == buttonClass::primary) {
    k.face = k.border = pressed ? K::AccentDark : K::Accent;
    k.whiteText = true;
  } else if (pressed) {
    k.border = K::Accent, k.face = K::AccentLight;
  }
  if (!disabled && (state & kOdsFocus) && cls != buttonClass::primary) k.border = K::Accent;
  return k;
}

buttonColors buttonPalette(int id, unsigned state, int currentPage, bool dark) {
  const buttonKeys k = buttonColorKeys(id, state, currentPage);
  return {paletteColor(k.outer, dark), paletteColor(k.border, dark), paletteColor(k.face, dark),
          k.whiteText ? 0xFFFFFFu : paletteColor(k.text, dark)};
}

buttonFont captionFont(int id) {
  if (classOfButton(id) == buttonClass::primary) return buttonFont::sectionFont;
  if (classOfButton(id) == buttonClass::footer || id == ctl::pairInstructions) return buttonFont::smallFont;
  return buttonFont::normalFont;
}

}  // namespace tavo
