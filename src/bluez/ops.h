#pragma once
// The platform on Linux: the BLE scan and the OTA link over BlueZ, a plain system (a worker's body
// runs as it is: there is no apartment; no execution state or timer period to ask for), and no
// pairing: the preparation's pairing steps belong to Windows.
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

class bluezLink final : public linkOps {
 public:
  // "hci0", or "hci0,hci1" (adapter names as tavo-ota's --bluez takes them).
  explicit bluezLink(const std::string& adapters);

  scanResult scan(Duration d, const LogSink& log, const std::function<bool()>& stop) override;
  Result<std::unique_ptr<otaLink>> openOTA(const device& target, linkOptions o, const LogSink& log,
                                           const LogSink& eventLog) override;

 private:
  std::shared_ptr<adapterLoad> load_ = std::make_shared<adapterLoad>();
};

// The platform of a Linux bench on these adapters.
platformParts bluezPlatform(const std::string& adapters);

}  // namespace tavo::bluez
