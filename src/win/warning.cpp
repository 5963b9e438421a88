#include "win/warning.h"

#include <windows.h>

#include "app/launch.h"
#include "app/layout.h"
#include "render/palette.h"
#include "win/seam.h"
#include "win/theme.h"
#include "win/ui.h"

namespace tavo {
namespace {

HWND label() { return windowsUi().at(ctl::otaWarning); }

// The look is kept as the label's colour role, so that painting, theme switches and a later
// window read it from one place.
bool emphasisedRole(HWND w) { return controlRole(w) == kWarningEmphasis; }

void setFont(HWND w, bool emphasis) {
  const controlRow* row = controlRowOf(ctl::otaWarning);
  if (HFONT f = fontOf(emphasis ? fontKind::warning : row->font))
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
}

}  // namespace

void syncOtaWarning(const scannerSession& s) {
  HWND w = label();
  if (w == nullptr) return;
  const bool want = flashing(s);
  if (want == emphasisedRole(w)) return;
  setControlRole(w, want ? kWarningEmphasis : controlRowOf(ctl::otaWarning)->role);
  setFont(w, want);
  InvalidateRect(w, nullptr, TRUE);
}

void restyleOtaWarning() {
  if (HWND w = label()) setFont(w, emphasisedRole(w));
}

bool otaWarningEmphasised() {
  HWND w = label();
  return w != nullptr && emphasisedRole(w);
}

}  // namespace tavo
