#pragma once
// The UI thread's side of the event queue: drain a bounded number of records per timer tick and
// act on each by its kind.

#include <functional>

#include "app/events.h"

namespace tavo {

struct scannerSession;

// Takes up to 300 records of the session's queue without waiting; returns how many were handled.
// The log view takes the lines it has still to show in one edit of at most logViewBytesPerTick
// (app/log.h). `seen` is shown each record before it is handled.
int handleEvents(scannerSession& s, const std::function<void(const uiRecord&)>& seen = nullptr);
void handleEvent(scannerSession& s, const uiEvent& e);

void onScanDone(scannerSession& s, const ev::scanDone& e);
void onOTADone(scannerSession& s, const ev::otaDone& e);
void onPreflightTimeout(scannerSession& s, const ev::otaPreflightTimeout& e);

}  // namespace tavo
