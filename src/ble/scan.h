#pragma once
// One active BLE advertisement scan with the Windows advertisement watcher.

#include "base/clock.h"
#include "base/sinks.h"
#include "ble/search.h"

namespace tavo {

// Scans for `duration` and returns one device per address seen, in list order. Errors raised
// after the watcher started come back together with the devices seen so far; earlier errors
// with none. Call inside withRT.
scanResult scanBLE(Duration duration, const LogSink& log);

}  // namespace tavo
