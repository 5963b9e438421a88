#pragma once
// State shared by the simulated device classes of one simPC (internal).

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/pairing/scenario.h"
#include "sim/rt/clock.h"
#include "sim/rt/fake.h"
#include "winrt/com.h"

namespace tavo::sim {

struct pcState {
  explicit pcState(pcScenario s, simClock& c) : sc(std::move(s)), clk(c) {}

  std::mutex mu;  // guards sc and opens
  pcScenario sc;
  std::map<std::string, size_t> opens;  // CreateFromIdAsync calls per device
  simClock& clk;

  std::mutex callsMu;
  std::vector<std::string> calls;
  void note(std::string what) {
    std::lock_guard lk(callsMu);
    calls.push_back(std::move(what));
  }

  // With mu held.
  simDevice* find(const std::string& id) {
    for (simDevice& d : sc.devices)
      if (d.id == id) return &d;
    return nullptr;
  }
  // A copy of the device as one more CreateFromIdAsync call for it finds it, with the ID the
  // endpoint it opens reports.
  std::optional<std::pair<simDevice, std::string>> open(const std::string& id);
  // A copy of the device (nullopt when the scenario has none with that ID).
  std::optional<simDevice> device(const std::string& id) {
    std::lock_guard lk(mu);
    simDevice* d = find(id);
    return d ? std::optional<simDevice>(*d) : std::nullopt;
  }
};
using pcPtr = std::shared_ptr<pcState>;

inline constexpr HRESULT notFound = HRESULT(0x80070490);  // HRESULT_FROM_WIN32(ERROR_NOT_FOUND)

// A DeviceInformation for the scenario device `key` that reports the ID `reported`.
comRef newDeviceInformation(pcPtr pc, std::string key, std::string reported);
// The ID an endpoint opened for the device reports.
std::string reportedID(const simDevice& d);
comRef newDeviceInformationUpdate(std::string id);
comRef newPairing(pcPtr pc, std::string key);
comRef newCustomPairing(pcPtr pc, std::string key);
comRef newWatcher(pcPtr pc, std::string transport);
comRef newDeviceInformationStatics(pcPtr pc);
comRef newSelectorStatics(pcPtr pc, bool le);
void installConfigManager(pcPtr pc);

// Outcome of one pairing or unpairing, shared by the operation, its result object and the
// completion event.
struct pairingOutcome {
  std::mutex mu;
  bool done = false;
  int32_t status = 0;
  bool accepted = false;
};
comRef newPairingResult(std::shared_ptr<pairingOutcome> o);
comRef newUnpairingResult(std::shared_ptr<pairingOutcome> o);

// The asynchronous operation of a pairing or unpairing: after `delay` (never: it does not end)
// `settle` decides the outcome under the PC's lock, with the device or null when it is gone; the
// operation then completes with `result`.
using settleFn = std::function<void(simDevice* device, pairingOutcome& outcome)>;
comRef settleLater(const pcPtr& pc, const std::string& key, Duration delay, std::shared_ptr<pairingOutcome> o,
                   settleFn settle, comRef result);

// GetDeviceSelectorFromPairingState of the transport's device class.
HRESULT pairingSelector(pcState& pc, const std::string& transport, bool paired, HSTRING* out);

// Transport named by an AQS filter's protocol identifier ("" when none).
std::string filterTransport(std::u16string_view aqs);

}  // namespace tavo::sim
