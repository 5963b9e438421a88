#pragma once
// The standing "Не выключать при OTA!" of page 2: in the warning's emphasis (the card's colour on
// the warning's, in the section font's weight, within its own rectangle) while the module's flash
// may be changing — flashing(), from the permission to erase until the update ends, a lost link's
// resumption included — and in its own look otherwise. UI thread.

namespace tavo {

struct scannerSession;

// Brings the label's look in step with the session (every tick of the UI timer).
void syncOtaWarning(const scannerSession& s);
// The label's font again for its present look, after the fonts were replaced (a DPI change).
void restyleOtaWarning();
// The label shows the emphasis.
bool otaWarningEmphasised();

}  // namespace tavo
