#pragma once
// One LE discovery on a BlueZ adapter: the scan the Windows advertisement watcher makes, over
// org.bluez.Adapter1.

#include <string>

#include "base/clock.h"
#include "base/sinks.h"
#include "ble/search.h"

namespace tavo::bluez {

// Discovers on the adapter ("hci0") for `duration` and returns one device per address heard in
// that time, in list order: a device BlueZ knows from before counts only once an advertisement
// of it arrives (its RSSI, set again by each discovery, or advertised data), as the watcher
// reports only what it receives. Errors raised after discovery started come back together with
// the devices heard so far; earlier errors with none.
// `stop`, when given, is asked every tenth of a second: true ends the pass early (errc::cancelled).
scanResult scanBlueZ(const std::string& adapter, Duration duration, const LogSink& log,
                     const std::function<bool()>& stop = nullptr);

}  // namespace tavo::bluez
