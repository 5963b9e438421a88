#include "win/shell.h"

#include "app/session.h"

namespace tavo {

mainShell::mainShell() = default;
mainShell::~mainShell() = default;

mainShell& shell() {
  // Never destroyed: a worker still hung in a platform call when the window closes holds what it
  // reports to itself, and the process ends without tearing the session down under it.
  static auto* s = new mainShell;
  return *s;
}

}  // namespace tavo
