#pragma once
// Starting an update ("Обновить прошивку"): the questions on the UI thread, then the OTA worker
// and the preflight watchdog.

#include <memory>
#include <string>

#include "app/state.h"
#include "base/clock.h"
#include "ble/device.h"
#include "ota/guard.h"
#include "winrt/platform.h"

namespace tavo {

inline constexpr int connectAttempts = 3;
inline constexpr Duration attemptPause = 1s;
inline constexpr Duration watchdogTick = 1s;

// Raised by the worker when it ends; the watchdog waits on it between ticks.
struct doneSignal {
  Waitable w;
  bool raised = false;
  void raise();
};

// What the worker needs, copied on the UI thread when the update is confirmed.
struct otaJob {
  std::shared_ptr<connectGuard> guard;
  std::shared_ptr<doneSignal> done;
  std::string path;
  int64_t size = 0;
  device target;
  bool verbose = false;
  appHooks hooks;  // openOTA, withRT, setExecutionState, begin/endTimerPeriod
};

void startOTA();
void otaWorker(const otaJob& job);
void watchdog(std::shared_ptr<connectGuard> guard, std::shared_ptr<doneSignal> done);

}  // namespace tavo
