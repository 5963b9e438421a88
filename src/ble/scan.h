#pragma once
// One active BLE advertisement scan with the Windows advertisement watcher.

#include "base/clock.h"
#include "base/sinks.h"
#include "ble/search.h"

namespace tavo {

// Scans for `duration` and returns one device per address seen, in list order. Errors raised
// after the watcher started come back together with the devices seen so far; earlier errors
// with none. Call inside withRT.
// `stop`, when given, is asked every tenth of a second: true ends the pass early (errc::cancelled),
// with the devices seen so far. With `until`, the pass ends as soon as that address was seen.
scanResult scanBLE(Duration duration, const LogSink& log, const std::function<bool()>& stop = nullptr,
                   uint64_t until = 0);

}  // namespace tavo
