#include "app/state.h"

namespace tavo {

appState& app() {
  static appState s;
  return s;
}

void resetApp(Ui& u) {
  app() = appState{};
  app().ui = &u;
}

Ui& ui() { return *app().ui; }

bool ready() { return app().hooks.ready && app().hooks.ready(); }

}  // namespace tavo
