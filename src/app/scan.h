#pragma once
// The BLE search of step 4 ("Поиск BLE").

#include <cstdint>

#include "ble/search.h"

namespace tavo {

// UI thread: checks that a search may start, prepares the list and starts the worker.
void startScan();
// The worker: both passes, then exactly one "scanDone" record.
void scanWorker(ScanFn scan, uint64_t expected);

}  // namespace tavo
