#pragma once
// The UI thread's side of the event queue: drain a bounded number of records per timer tick and
// act on each by its kind.

#include "app/events.h"

namespace tavo {

// Takes up to 300 records without waiting; returns how many were handled.
int handleEvents();
void handleEvent(const uiEvent& e);

void onScanDone(const uiEvent& e);
void onOTADone(const uiEvent& e);
void onPreflightTimeout(const uiEvent& e);

}  // namespace tavo
