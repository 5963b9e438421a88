#pragma once
// Step 1 and the unpair after SX0F: the Windows work runs on worker tasks; this starts them on the
// UI thread and handles their one result each ("pairBaselineDone", "pairListDone",
// "pairConfirmDone", "unpairDone").

#include "app/events.h"

namespace tavo {

void startPairList(bool baseline);
// "Поиск" / "Начать заново".
void refreshPairing();
// "Подтвердить сканер" / "Выбрать / сопрячь".
void confirmPair();
void startUnpair();
void handlePairEvent(const uiEvent& e);
// Rewrites the confirmed scanner's row after Windows changed its state.
void updateConfirmedPairLabel();

}  // namespace tavo
