#include "win/front.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "win/rings.h"
#include "win/seam.h"
#include "win/shell.h"
#include "win/theme.h"
#include "win/ui.h"

namespace tavo {

scannerSession& openWindowSession(Ui& ui) {
  frontEnd f{.ui = &ui};
  f.toggleTheme = [] {
    std::vector<HWND> all;
    for (int list = 0; list < 3; ++list) {
      const auto& page = windowsUi().page(list);
      all.insert(all.end(), page.begin(), page.end());
    }
    // The brand mark is part of the program; should it not decode, the header shows no logo.
    (void)toggleTheme({.mainWindow = shell().mainWindow,
                       .themeButton = windowsUi().at(ctl::themeButton),
                       .progressBar = windowsUi().at(ctl::progressBar),
                       .controls = all});
  };
  f.bleSearchStarted = bleSearchStarted;
  f.bleSearchEnded = bleSearchEnded;
  f.pairSearchStarted = pairSearchStarted;
  f.pairSearchEnded = pairSearchEnded;
  f.updateSearchRings = updateSearchRings;
  f.disableVersionIME = detachVersionIME;
  shell().session = std::make_unique<scannerSession>(std::move(f), winrtPlatform());
  return *shell().session;
}

scannerSession& windowSession() { return *shell().session; }

}  // namespace tavo
