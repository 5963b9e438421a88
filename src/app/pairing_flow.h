#pragma once
// Step 1 and the unpair after SX0F: the Windows work runs on worker tasks; this starts them on the
// UI thread and handles their one result each ("pairBaselineDone", "pairListDone",
// "pairConfirmDone", "unpairDone").

#include "app/events.h"

namespace tavo {

struct scannerSession;

void startPairList(scannerSession& s, bool baseline);
// "Поиск" / "Начать заново".
void refreshPairing(scannerSession& s);
// "Подтвердить сканер" / "Выбрать / сопрячь".
void confirmPair(scannerSession& s);
void startUnpair(scannerSession& s);
void handlePairEvent(scannerSession& s, const ev::pairBaselineDone& e);
void handlePairEvent(scannerSession& s, const ev::pairListDone& e);
void handlePairEvent(scannerSession& s, const ev::pairConfirmDone& e);
void handlePairEvent(scannerSession& s, const ev::unpairDone& e);
// Rewrites the confirmed scanner's row after Windows changed its state.
void updateConfirmedPairLabel(scannerSession& s);

}  // namespace tavo
