#pragma once
// The BLE search of step 4 ("Поиск BLE").

#include <cstdint>
#include <functional>
#include <memory>

#include "app/events.h"
#include "ble/search.h"

namespace tavo {

struct scannerSession;
class linkOps;

// UI thread: checks that a search may start, prepares the list and starts the worker.
void startScan(scannerSession& s);
// The worker: both passes, then exactly one "scanDone" record.
// The search, ended early (within a tenth of a second) once `stop` says so.
void scanWorker(linkOps& ops, const eventPoster& events, uint64_t expected,
                const std::function<bool()>& stop = nullptr);
// Ends the running search early: it completes with what it saw and errc::cancelled.
void cancelSearch(scannerSession& s);

}  // namespace tavo
