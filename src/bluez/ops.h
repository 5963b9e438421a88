#pragma once
// The platform on Linux: the BLE scan and the OTA link over BlueZ. Nothing else of platformOps
// has a BlueZ side: a worker's body runs as it is (there is no apartment), the execution state and
// the timer period are Windows' own, and the pairing steps of the preparation belong to Windows.

#include <string>

#include "app/ops.h"

namespace tavo::bluez {

class bluezOps final : public platformOps {
 public:
  explicit bluezOps(std::string adapter) : adapter_(std::move(adapter)) {}

  scanResult scan(Duration d, const LogSink& log) override;
  Result<std::unique_ptr<otaLink>> openOTA(const device& target, linkOptions o, const LogSink& log,
                                           const LogSink& eventLog) override;
  Status withRT(const std::function<Status()>& body) override { return body(); }
  void setExecutionState(uint32_t) override {}
  bool beginTimerPeriod(uint32_t) override { return false; }
  void endTimerPeriod(uint32_t) override {}
  Status writeFile(const std::string& path, std::string_view bytes) override;
  pairRows listBluetooth(const LogSink& log) override;
  pairOutcome ensureBluetoothPair(const pairedDevice& dev, bool allowPairing, const LogSink& log) override;
  pairOutcome unpairBluetooth(const pairedDevice& dev, const LogSink& log) override;

 private:
  std::string adapter_;
};

}  // namespace tavo::bluez
