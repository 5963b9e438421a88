#include "win/keys.h"

#include "app/state.h"
#include "prep/keyboard.h"
#include "win/seam.h"

namespace tavo {

bool handleVersionKey(const MSG& m) {
  HWND field = windowsUi().at(ctl::versionField);
  const auto& s = app();
  const bool active = field != nullptr && m.hwnd == field && s.currentPage == 1 && !s.busy &&
                      s.hooks.paired && s.hooks.paired();
  const versionKeyAction a =
      decideVersionKey(active, m.message, m.wParam, m.lParam,
                       [](int key) { return static_cast<int16_t>(GetKeyState(key)); });
  if (a.ch) SendMessageW(field, WM_CHAR, WPARAM(static_cast<unsigned char>(*a.ch)), m.lParam);
  return a.consumed;
}

}  // namespace tavo
