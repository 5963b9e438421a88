#pragma once
// The application state: one record per session, read and written only on its UI thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ble/device.h"
#include "ota/guard.h"
#include "devices/paired.h"

namespace tavo {

struct interruption;  // app/launch.h

struct appState {
  int dpi = 96;
  bool busy = false;
  bool watchdogFired = false;
  bool otaSucceeded = false;
  bool flashTouched = false;
  bool bleListPicked = false;
  bool resumeLostLink = true;  // an update whose link is lost once erasing began goes on over a new one
  std::shared_ptr<connectGuard> currentGuard;
  std::shared_ptr<interruption> currentStop;      // of the running update
  std::shared_ptr<std::atomic<bool>> searchStop;  // of the running search
  std::string firmwarePath;
  int64_t firmwareSize = 0;
  std::vector<device> bleDevices;
  int currentPage = 1;
  pairedDevice confirmedScanner;

  std::string fullLog;
  int64_t logShownBytes = 0;
  // The log view's text not yet handed to the view (app/log.h: while a batch is open, and what the
  // last tick left for the next), and whether the view is emptied with the notice before it.
  bool logBatching = false;
  std::string logPending;
  bool logViewEmptied = false;
};

}  // namespace tavo
