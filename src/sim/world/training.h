#pragma once
// The world of the training build: one simulated PC with its Windows Bluetooth devices and the
// scanner nearby, whose BLE module takes an update, so that an operator can walk the whole
// preparation and update without a scanner. A few variants of it show the failures an operator
// must recognise.
//
// The default world: Windows knows a keyboard, headphones and a fitness band; the scanner
// "TAVO S" is nearby in pairing mode (pairable from the program) and, as the operator would do in
// the Windows settings, it ends up paired shortly after the program's first listing of the
// devices has ended, so that "Поиск" proposes it as a new pairing. After its pairing is removed (SX0F) it
// is pairable again and pairs itself again after the next listing. It advertises the OTA service
// under the address that its Windows device ID carries, so step 4 preselects it; a phone and a
// speaker advertise nearby as well.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "sim/ble/scenario.h"
#include "sim/ble/world.h"
#include "sim/pairing/devices.h"
#include "sim/pairing/scenario.h"
#include "sim/rt/clock.h"

namespace tavo::sim {

inline constexpr uint64_t trainingScannerAddress = 0xC8478C1A2B3C;
inline constexpr const char* trainingScannerID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c8:47:8c:1a:2b:3c";
inline constexpr const char* trainingScannerName = "TAVO S";

struct trainingScenario {
  std::string name;
  std::string about;  // one line for the operator (Russian)
  pcScenario pc;
  bleScenario ble;
  // The scanner turns paired in Windows this long after a listing starts while it is not paired
  // (never: only the program pairs it). A listing takes about 21 s (two 10 s watcher windows),
  // so the pairing shows in the next one.
  Duration pairsAfterListing = 24s;
  // The BLE device lookup blocks inside the platform call this long before it answers (a
  // Windows Bluetooth stack that hangs); zero: it answers at once.
  Duration lookupHang{};
  // Simulated seconds per real second in the training build (a scenario that would keep the
  // operator waiting runs faster).
  double speed = 1;
};

// "default", "stall" (the module stops answering in the middle of the writes), "hang" (the
// connection hangs in a Windows call; the watchdog raises its alarm).
std::vector<std::string> trainingScenarioNames();
// The named scenario; "" is "default".
Result<trainingScenario> trainingScenarioNamed(std::string_view name);

// The scenario's world registered with the simulated runtime for the lifetime of the object,
// its events on `clock` (which must be the process clock). The simulated platform must be
// installed first.
class trainingWorld {
 public:
  trainingWorld(trainingScenario s, simClock& clock);
  ~trainingWorld();
  trainingWorld(const trainingWorld&) = delete;
  trainingWorld& operator=(const trainingWorld&) = delete;

  simPC& pc();
  bleWorld& ble();
  const trainingScenario& scenario() const;

 private:
  struct parts;
  std::shared_ptr<parts> p_;
};

}  // namespace tavo::sim
