#pragma once
// The application state: one record, read and written only on the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/events.h"
#include "app/ui.h"
#include "base/clock.h"
#include "ble/device.h"
#include "ble/search.h"
#include "ota/transport.h"
#include "pairing/device.h"

namespace tavo {

// The operations of the preparation and pairing flows, the search rings and the theme that this
// shell calls; their owners install them at start-up. An empty hook does nothing (and `ready`
// without a hook is false).
// An open link to the module's OTA service; close ends it, logging through the sink and naming
// each release call to `step` before it makes it.
struct otaLink {
  std::unique_ptr<otaTransport> transport;
  std::function<void(const LogSink& log, const std::function<void(const char* call)>& step)> close;
};

struct appHooks {
  std::function<bool()> ready;                 // preparation.ready()
  std::function<bool()> paired;                // preparation.paired
  std::function<std::string()> version;        // preparation.version
  std::function<void()> refreshPrep;
  std::function<void()> repeatHID;
  std::function<void()> clearBLESelection;     // replaces the shell's own when set
  std::function<void(const uiEvent&)> handlePairEvent;
  std::function<void()> refreshVersionInput;
  std::function<void()> recordVersion;
  std::function<void()> advancePrep;
  std::function<void()> toggleTheme;
  std::function<void()> confirmPair;
  std::function<void()> refreshPairing;
  std::function<void()> returnToPrep;
  // The BLE search ring: started at a time, ended (completed or not) at a time.
  std::function<void(TimePoint)> bleSearchStarted;
  std::function<void(bool completed, TimePoint)> bleSearchEnded;
  std::function<void(TimePoint)> updateSearchRings;
  // One BLE scan of the given length, inside its own Windows Runtime apartment.
  ScanFn scan;
  // The OTA link of one connection attempt (numbered from 1), logging through the sink.
  std::function<Result<otaLink>(const device& target, bool verbose, int attempt, const LogSink& log)> openOTA;
  // Runs a worker body with the Windows Runtime initialised for its thread.
  std::function<Status(const std::function<Status()>& body)> withRT;
  // SetThreadExecutionState through the platform seam.
  std::function<void(uint32_t flags)> setExecutionState;
  // Writes the file a log save puts in place; empty: the file system's own.
  std::function<Status(const std::string& path, std::string_view bytes)> writeFile;
  // timeBeginPeriod / timeEndPeriod through the platform seam; begin is true when the period was
  // granted, and only a granted period is ended.
  std::function<bool(uint32_t milliseconds)> beginTimerPeriod;
  std::function<void(uint32_t milliseconds)> endTimerPeriod;
};

struct appState {
  Ui* ui = nullptr;
  appHooks hooks;

  int dpi = 96;
  bool busy = false;
  bool watchdogFired = false;
  bool otaSucceeded = false;
  bool flashTouched = false;
  bool bleListPicked = false;
  std::shared_ptr<connectGuard> currentGuard;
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

// The process-wide state.
appState& app();
// Starts from a fresh state on the given Ui (start-up, tests).
void resetApp(Ui& ui);

Ui& ui();

// Derived conditions.
bool ready();
inline bool page2Open() { return app().currentPage == 2; }

}  // namespace tavo
