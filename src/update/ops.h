#pragma once
// What an update asks of the platform, by concern: the link (the BLE scan and the OTA link: what a
// station's decorator changes and another platform's Bluetooth provides) and the system (a
// worker's apartment, keeping the PC awake, the timer resolution, file writes). Workers call them
// from their threads; they must outlive the workers (sessions hold them shared).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "base/sinks.h"
#include "ble/device.h"
#include "ble/link.h"
#include "ble/search.h"
#include "ota/transport.h"

namespace tavo {

class linkOps {
 public:
  virtual ~linkOps() = default;
  // One BLE scan of the given length (inside its own apartment where the platform has them),
  // ended early (within a tenth of a second) once `stop`, when given, says so.
  virtual scanResult scan(Duration d, const LogSink& log, const std::function<bool()>& stop) = 0;
  // The OTA link to the target, logging the worker's steps through `log` and the platform
  // threads' lines through `eventLog` (they are no progress of the worker). Inside withRT.
  virtual Result<std::unique_ptr<otaLink>> openOTA(const device& target, linkOptions o, const LogSink& log,
                                                   const LogSink& eventLog) = 0;
};

class systemOps {
 public:
  virtual ~systemOps() = default;
  // Runs a worker body with the platform's runtime initialised for its thread (Windows: the
  // multithreaded apartment).
  virtual Status withRT(const std::function<Status()>& body) = 0;
  // SetThreadExecutionState (its flags: winrt/platform.h).
  virtual void setExecutionState(uint32_t flags) = 0;
  // timeBeginPeriod / timeEndPeriod; begin is true when the period was granted, and only a
  // granted period is ended.
  virtual bool beginTimerPeriod(uint32_t milliseconds) = 0;
  virtual void endTimerPeriod(uint32_t milliseconds) = 0;
  // Writes the file a log save puts in place.
  virtual Status writeFile(const std::string& path, std::string_view bytes) = 0;
};

}  // namespace tavo
