#pragma once
// The UI thread's side of the event queue: drain a bounded number of records per timer tick and
// act on each by its kind.

#include <functional>

#include "app/events.h"

namespace tavo {

// Takes up to 300 records without waiting; returns how many were handled. The log view takes the
// lines it has still to show in one edit of at most logViewBytesPerTick (app/log.h). `seen` is
// shown each record before it is handled.
int handleEvents(const std::function<void(const uiEvent&)>& seen = nullptr);
void handleEvent(const uiEvent& e);

void onScanDone(const uiEvent& e);
void onOTADone(const uiEvent& e);
void onPreflightTimeout(const uiEvent& e);

}  // namespace tavo
