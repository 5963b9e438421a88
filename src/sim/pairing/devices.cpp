#include "sim/pairing/devices.h"

#include "sim/pairing/state.h"
#include "sim/rt/runtime.h"
#include "winrt/iid.h"

namespace tavo::sim {
namespace {

constexpr const char* deviceInformationName = "Windows.Devices.Enumeration.DeviceInformation";
constexpr const char* bluetoothDeviceName = "Windows.Devices.Bluetooth.BluetoothDevice";
constexpr const char* bluetoothLEDeviceName = "Windows.Devices.Bluetooth.BluetoothLEDevice";

// A class whose activation factory is a new statics object, queried for the asked interface.
simClass staticsClass(std::function<comRef()> make) {
  simClass c;
  c.factory = [make = std::move(make)](const guid& iid, void** out) -> HRESULT {
    comRef statics = make();
    Result<comRef> q = statics->query(iid);
    if (!q) return hresult::noInterface;
    *out = q->detach().p;
    return 0;
  };
  return c;
}

}  // namespace

simPC::simPC(pcScenario scenario, simClock& clock) : state_(std::make_shared<pcState>(std::move(scenario), clock)) {
  pcPtr pc = state_;
  registerClass(deviceInformationName, staticsClass([pc] { return newDeviceInformationStatics(pc); }));
  registerClass(bluetoothDeviceName, staticsClass([pc] { return newSelectorStatics(pc, false); }));
  if (state_->sc.registerLEDeviceClass)
    registerClass(bluetoothLEDeviceName, staticsClass([pc] { return newSelectorStatics(pc, true); }));
  installConfigManager(pc);
}

simPC::~simPC() {
  unregisterClass(deviceInformationName);
  unregisterClass(bluetoothDeviceName);
  if (state_->sc.registerLEDeviceClass) unregisterClass(bluetoothLEDeviceName);
  setCMHooks({});
}

bool simPC::paired(const std::string& id) {
  auto d = state_->device(id);
  return d && d->paired;
}

void simPC::edit(const std::function<void(pcScenario&)>& change) {
  std::lock_guard lk(state_->mu);
  change(state_->sc);
}

std::vector<std::string> simPC::calls() {
  std::lock_guard lk(state_->callsMu);
  return state_->calls;
}

int simPC::count(const std::string& prefix) {
  int n = 0;
  for (const std::string& c : calls()) n += c.starts_with(prefix);
  return n;
}

HRESULT simPC::leSelector(uint8_t paired, HSTRING* out) { return pairingSelector(*state_, "BLE", paired != 0, out); }

}  // namespace tavo::sim
