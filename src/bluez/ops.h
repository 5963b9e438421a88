#pragma once
// The platform on Linux: the BLE scan and the OTA link over BlueZ. Nothing else of platformOps
// has a BlueZ side: a worker's body runs as it is (there is no apartment), the execution state and
// the timer period are Windows' own, and the pairing steps of the preparation belong to Windows.
//
// A bench may have several adapters: scans run on the first; each link opens on the adapter that
// holds the fewest links at that moment (a controller holds a few links at once, and each adds
// its own radio).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/ops.h"

namespace tavo::bluez {

// The links each adapter holds, shared by the links that count themselves out when they close.
struct adapterLoad {
  std::mutex mu;
  std::vector<std::string> names;
  std::vector<int> open;  // by position in names
};

class bluezOps final : public platformOps {
 public:
  // "hci0", or "hci0,hci1" (adapter names as tavo-ota's --bluez takes them).
  explicit bluezOps(const std::string& adapters);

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
  std::shared_ptr<adapterLoad> load_ = std::make_shared<adapterLoad>();
};

}  // namespace tavo::bluez
