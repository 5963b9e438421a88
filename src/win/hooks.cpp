#include "win/hooks.h"

#include <windows.h>

#include <vector>

#include "app/preparation_flow.h"
#include "app/state.h"
#include "app/wiring.h"
#include "win/rings.h"
#include "win/seam.h"
#include "win/shell.h"
#include "win/theme.h"
#include "win/ui.h"

namespace tavo {

void installHooks() {
  resetPrep();
  installPrepHooks();
  installPlatformHooks(app().hooks);
  prepHooks& p = prep().hooks;
  p.pairSearchStarted = pairSearchStarted;
  p.pairSearchEnded = pairSearchEnded;
  p.disableVersionIME = detachVersionIME;

  appHooks& h = app().hooks;
  h.toggleTheme = [] {
    std::vector<HWND> all;
    for (int list = 0; list < 3; ++list) {
      const auto& page = windowsUi().page(list);
      all.insert(all.end(), page.begin(), page.end());
    }
    // The brand mark is part of the program; should it not decode, the header shows no logo.
    (void)toggleTheme({.mainWindow = shell().mainWindow, .themeButton = windowsUi().at(ctl::themeButton),
                       .progressBar = windowsUi().at(ctl::progressBar), .controls = all});
  };
  h.bleSearchStarted = bleSearchStarted;
  h.bleSearchEnded = bleSearchEnded;
  h.updateSearchRings = updateSearchRings;
}

}  // namespace tavo
