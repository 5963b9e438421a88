#include "win/shell.h"

namespace tavo {

mainShell& shell() {
  static mainShell s;
  return s;
}

}  // namespace tavo
