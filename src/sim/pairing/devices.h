#pragma once
// The simulated Windows devices of one scenario, installed for the lifetime of the object:
// the DeviceInformation class (snapshots, endpoints by ID, device watchers), pairing and
// custom pairing, the Bluetooth device selectors and the Configuration Manager. Pairing and
// unpairing change the scenario, so a later listing sees the result.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/pairing/scenario.h"
#include "sim/rt/clock.h"
#include "winrt/platform.h"

namespace tavo::sim {

struct pcState;

class simPC {
 public:
  simPC(pcScenario scenario, simClock& clock);
  ~simPC();  // unregisters the classes and the Configuration Manager hooks
  simPC(const simPC&) = delete;
  simPC& operator=(const simPC&) = delete;

  bool paired(const std::string& id);
  // Changes the scenario as Windows would see it (the operator pairs in Windows settings, a
  // device comes into range, ...).
  void edit(const std::function<void(pcScenario&)>& change);

  // The platform calls that matter, in order: "FindAllAsync(AEP) <transport>",
  // "FindAllAsync(AQS) <transport>", "CreateFromIdAsync(AEP) <id>", "CreateFromIdAsync <id>",
  // "CreateWatcher <transport>", "PairAsync <id>", "Custom.PairAsync <id> kinds=<k>",
  // "Accept <id>", "UnpairAsync <id>", "Update <id>", "CM_Locate_DevNodeW <instance>".
  std::vector<std::string> calls();
  int count(const std::string& prefix);  // calls beginning with prefix

  // The selector text the BluetoothLEDevice statics answer, for a world that registers that
  // class itself (pcScenario::registerLEDeviceClass false).
  HRESULT leSelector(uint8_t paired, HSTRING* out);

 private:
  std::shared_ptr<pcState> state_;
};

}  // namespace tavo::sim
