#pragma once
// What the application asks of the platform, by concern: the link and the system (update/ops.h:
// the BLE scan and the OTA link; a worker's apartment, the execution state, the timer resolution,
// file writes) and the pairing operations of the preparation. A session holds one of each, shared
// with its workers. The Windows Runtime's (`winrtPlatform`) runs the program's own Windows Runtime
// code (on Windows, or on the simulated runtime below the platform seam); tests answer from a
// script (`scriptedOps`); a station wraps the link to set connections up one at a time.

#include <functional>
#include <memory>

#include "base/sinks.h"
#include "devices/paired.h"
#include "pairing/enumerate.h"
#include "pairing/pair.h"
#include "update/ops.h"

namespace tavo {

class pairingOps {
 public:
  virtual ~pairingOps() = default;
  // Step 1 and the unpair after SX0F (worker threads, inside withRT).
  virtual pairRows listBluetooth(const LogSink& log) = 0;
  virtual pairOutcome ensureBluetoothPair(const pairedDevice& dev, bool allowPairing, const LogSink& log) = 0;
  virtual pairOutcome unpairBluetooth(const pairedDevice& dev, const LogSink& log) = 0;
};

// The platform a session runs on.
struct platformParts {
  std::shared_ptr<linkOps> link;
  std::shared_ptr<pairingOps> pairing;
  std::shared_ptr<systemOps> system;
};

// The platform through the Windows Runtime: the program's scan, GATT link, pairing and the
// platform seam's entry points.
class winrtLink final : public linkOps {
 public:
  scanResult scan(Duration d, const LogSink& log, const std::function<bool()>& stop) override;
  Result<std::unique_ptr<otaLink>> openOTA(const device& target, linkOptions o, const LogSink& log,
                                           const LogSink& eventLog) override;
};

class winrtPairing final : public pairingOps {
 public:
  pairRows listBluetooth(const LogSink& log) override;
  pairOutcome ensureBluetoothPair(const pairedDevice& dev, bool allowPairing, const LogSink& log) override;
  pairOutcome unpairBluetooth(const pairedDevice& dev, const LogSink& log) override;
};

class winrtSystem final : public systemOps {
 public:
  Status withRT(const std::function<Status()>& body) override;
  void setExecutionState(uint32_t flags) override;
  bool beginTimerPeriod(uint32_t milliseconds) override;
  void endTimerPeriod(uint32_t milliseconds) override;
  Status writeFile(const std::string& path, std::string_view bytes) override;
};

platformParts winrtPlatform();

}  // namespace tavo
