#include "win/keys.h"

#include "app/ui.h"
#include "app/version_input.h"
#include "win/front.h"
#include "win/seam.h"

namespace tavo {

bool handleVersionKey(const MSG& m) {
  HWND field = windowsUi().at(ctl::versionField);
  const versionKeyAction a = versionKey(windowSession(), field != nullptr && m.hwnd == field, m.message, m.wParam,
                                        m.lParam, [](int key) { return static_cast<int16_t>(GetKeyState(key)); });
  if (a.ch) SendMessageW(field, WM_CHAR, WPARAM(static_cast<unsigned char>(*a.ch)), m.lParam);
  return a.consumed;
}

}  // namespace tavo
