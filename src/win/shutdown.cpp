#include "win/shutdown.h"

#include "app/launch.h"
#include "app/system_events.h"
#include "win/reason.h"

namespace tavo {
namespace {

bool shown = false;

}  // namespace

void syncShutdownReason(HWND window, const scannerSession& s, bool ending) {
  // While not shown, WM_QUERYENDSESSION still refuses during erasing and writing.
  showShutdownReason(window, !ending && flashing(s), shown);
}

}  // namespace tavo
