#pragma once
// Step 1 and the unpair after SX0F: the Windows work runs on worker tasks; this starts them on the
// UI thread and handles their one result each ("pairBaselineDone", "pairListDone",
// "pairConfirmDone", "unpairDone").

#include "app/events.h"

namespace tavo {

struct otaSession;

void startPairList(otaSession& s, bool baseline);
// "Поиск" / "Начать заново".
void refreshPairing(otaSession& s);
// "Подтвердить сканер" / "Выбрать / сопрячь".
void confirmPair(otaSession& s);
void startUnpair(otaSession& s);
void handlePairEvent(otaSession& s, const ev::pairBaselineDone& e);
void handlePairEvent(otaSession& s, const ev::pairListDone& e);
void handlePairEvent(otaSession& s, const ev::pairConfirmDone& e);
void handlePairEvent(otaSession& s, const ev::unpairDone& e);
// Rewrites the confirmed scanner's row after Windows changed its state.
void updateConfirmedPairLabel(otaSession& s);

}  // namespace tavo
