#include "win/ui.h"

namespace tavo {

Status buildUI(HWND) { return ok(); }

void startBaselineListing() {}

}  // namespace tavo
