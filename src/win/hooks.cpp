#include "win/hooks.h"

#include <windows.h>

#include <vector>

#include "app/state.h"
#include "win/rings.h"
#include "win/seam.h"
#include "win/shell.h"
#include "win/theme.h"
#include "winrt/runtime.h"

namespace tavo {

// Not yet wired, and so left empty: the preparation and pairing flows (ready, paired, version,
// refreshPrep, advancePrep, confirmPair, refreshPairing, returnToPrep, repeatHID,
// handlePairEvent, refreshVersionInput, recordVersion), the BLE scan and the OTA link.
void installHooks() {
  appHooks& h = app().hooks;
  h.toggleTheme = [] {
    std::vector<HWND> all;
    for (int list = 0; list < 3; ++list) all.insert(all.end(), windowsUi().page(list).begin(), windowsUi().page(list).end());
    // The brand mark is part of the program; should it not decode, the header shows no logo.
    (void)toggleTheme({.mainWindow = shell().mainWindow, .themeButton = windowsUi().at(ctl::themeButton),
                       .progressBar = windowsUi().at(ctl::progressBar), .controls = all});
  };
  h.bleSearchStarted = bleSearchStarted;
  h.bleSearchEnded = bleSearchEnded;
  h.updateSearchRings = updateSearchRings;
  h.withRT = [](const std::function<Status()>& body) { return withRT(body); };
  h.setExecutionState = [](uint32_t flags) { SetThreadExecutionState(EXECUTION_STATE(flags)); };
}

}  // namespace tavo
