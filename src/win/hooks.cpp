#include "win/hooks.h"

#include <windows.h>

#include "app/state.h"
#include "win/look.h"
#include "winrt/runtime.h"

namespace tavo {

// Not yet wired, and so left empty: the preparation and pairing flows (ready, paired, version,
// refreshPrep, advancePrep, confirmPair, refreshPairing, returnToPrep, repeatHID,
// handlePairEvent, refreshVersionInput, recordVersion), the BLE scan and the OTA link.
void installHooks() {
  appHooks& h = app().hooks;
  h.toggleTheme = toggleTheme;
  h.bleSearchStarted = bleSearchStarted;
  h.bleSearchEnded = bleSearchEnded;
  h.updateSearchRings = updateSearchRings;
  h.withRT = [](const std::function<Status()>& body) { return withRT(body); };
  h.setExecutionState = [](uint32_t flags) { SetThreadExecutionState(EXECUTION_STATE(flags)); };
}

}  // namespace tavo
