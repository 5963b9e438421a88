#include "win/reason.h"

#include <string>

#include "app/system_events.h"
#include "base/text.h"

namespace tavo {

shutdownReasonCalls& shutdownReasons() {
  static shutdownReasonCalls c{ShutdownBlockReasonCreate, ShutdownBlockReasonDestroy};
  return c;
}

shutdownReasonCalls setShutdownReasonCalls(shutdownReasonCalls c) {
  const shutdownReasonCalls previous = shutdownReasons();
  shutdownReasons() = c;
  return previous;
}

void showShutdownReason(HWND window, bool want, bool& shown) {
  if (want == shown) return;
  const shutdownReasonCalls& calls = shutdownReasons();
  if (want) {
    // Windows keeps a copy of the text.
    const std::u16string text = toUtf16(shutdownBlockReason);
    shown = calls.create && calls.create(window, reinterpret_cast<LPCWSTR>(text.c_str()));
  } else {
    if (calls.destroy) calls.destroy(window);
    shown = false;
  }
}

}  // namespace tavo
