#pragma once
// Step 2 of the preparation: the version field and "Зафиксировать версию". UI thread only.

#include <cstdint>

#include "prep/keyboard.h"

namespace tavo {

struct scannerSession;

// EN_CHANGE of the version field on page 1.
void refreshVersionInput(scannerSession& s);
// "Зафиксировать версию".
void recordVersion(scannerSession& s);
// Right after the version field is created.
void disableVersionIME(scannerSession& s);

// The key filter of the version field in the current state, for the message loop; isVersionField:
// the message is addressed to the version field.
versionKeyAction versionKey(const scannerSession& s, bool isVersionField, uint32_t message, uintptr_t wParam,
                            intptr_t lParam, const keyStateFn& keyState);

}  // namespace tavo
