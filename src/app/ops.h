#pragma once
// What the application asks of the platform: the BLE scan, the OTA link, a worker's Windows
// Runtime, the execution state and the timer resolution, file writes, and the pairing operations.
// One interface; `winrtOps` runs the program's own Windows Runtime code (on Windows, or on the
// simulated runtime below the platform seam), and tests answer from a script (`scriptedOps`).
// Workers call it from their threads; it must outlive them (sessions hold it shared).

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
#include "devices/paired.h"
#include "pairing/enumerate.h"
#include "pairing/pair.h"

namespace tavo {

class platformOps {
 public:
  virtual ~platformOps() = default;

  // One BLE scan of the given length, inside its own Windows Runtime apartment.
  virtual scanResult scan(Duration d, const LogSink& log) = 0;
  // The OTA link to the target, logging the worker's steps through `log` and the platform
  // threads' lines through `eventLog` (they are no progress of the worker). Inside withRT.
  virtual Result<std::unique_ptr<otaLink>> openOTA(const device& target, linkOptions o, const LogSink& log,
                                                   const LogSink& eventLog) = 0;
  // Runs a worker body with the Windows Runtime initialised for its thread.
  virtual Status withRT(const std::function<Status()>& body) = 0;
  // SetThreadExecutionState.
  virtual void setExecutionState(uint32_t flags) = 0;
  // timeBeginPeriod / timeEndPeriod; begin is true when the period was granted, and only a
  // granted period is ended.
  virtual bool beginTimerPeriod(uint32_t milliseconds) = 0;
  virtual void endTimerPeriod(uint32_t milliseconds) = 0;
  // Writes the file a log save puts in place.
  virtual Status writeFile(const std::string& path, std::string_view bytes) = 0;
  // Step 1 and the unpair after SX0F (worker threads, inside withRT).
  virtual pairRows listBluetooth(const LogSink& log) = 0;
  virtual pairOutcome ensureBluetoothPair(const pairedDevice& dev, bool allowPairing, const LogSink& log) = 0;
  virtual pairOutcome unpairBluetooth(const pairedDevice& dev, const LogSink& log) = 0;
};

// The platform through the Windows Runtime: the program's scan, GATT link, pairing and the
// platform seam's entry points.
class winrtOps final : public platformOps {
 public:
  scanResult scan(Duration d, const LogSink& log) override;
  Result<std::unique_ptr<otaLink>> openOTA(const device& target, linkOptions o, const LogSink& log,
                                           const LogSink& eventLog) override;
  Status withRT(const std::function<Status()>& body) override;
  void setExecutionState(uint32_t flags) override;
  bool beginTimerPeriod(uint32_t milliseconds) override;
  void endTimerPeriod(uint32_t milliseconds) override;
  Status writeFile(const std::string& path, std::string_view bytes) override;
  pairRows listBluetooth(const LogSink& log) override;
  pairOutcome ensureBluetoothPair(const pairedDevice& dev, bool allowPairing, const LogSink& log) override;
  pairOutcome unpairBluetooth(const pairedDevice& dev, const LogSink& log) override;
};

}  // namespace tavo
