#pragma once
// The BLE search of step 4 ("Поиск BLE").

#include <cstdint>
#include <memory>

#include "app/events.h"
#include "ble/search.h"

namespace tavo {

struct otaSession;
class linkOps;

// UI thread: checks that a search may start, prepares the list and starts the worker.
void startScan(otaSession& s);
// The worker: both passes, then exactly one "scanDone" record.
void scanWorker(linkOps& ops, const eventPoster& events, uint64_t expected);

}  // namespace tavo
