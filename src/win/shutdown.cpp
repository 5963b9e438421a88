#include "win/shutdown.h"

#include "app/launch.h"
#include "app/system_events.h"
#include "win/seam.h"

namespace tavo {
namespace {

shutdownReasonCalls& calls() {
  static shutdownReasonCalls c{ShutdownBlockReasonCreate, ShutdownBlockReasonDestroy};
  return c;
}
bool shown = false;

}  // namespace

shutdownReasonCalls setShutdownReasonCalls(shutdownReasonCalls c) {
  const shutdownReasonCalls previous = calls();
  calls() = c;
  return previous;
}

void syncShutdownReason(HWND window, const otaSession& s, bool ending) {
  const bool want = !ending && flashing(s);
  if (want == shown) return;
  if (want) {
    // Windows keeps a copy of the text; a failure leaves the shutdown held back all the same
    // (WM_QUERYENDSESSION refuses while busy), only without the reason.
    shown = calls().create && calls().create(window, u(shutdownBlockReason).c_str());
  } else {
    if (calls().destroy) calls().destroy(window);
    shown = false;
  }
}

}  // namespace tavo
