#pragma once
// The simulated Bluetooth LE classes of Windows for one scenario: the advertisement watcher, the
// default adapter and its radio, BluetoothLEDevice, GattSession, services, characteristics and
// notifications, with the scanner module behind the OTA characteristics. Registered with the
// simulated runtime for the lifetime of the object (inside a simEnv or a program run on the
// simulated platform).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/ble/scenario.h"
#include "sim/ble/timing.h"
#include "sim/module/module.h"
#include "winrt/platform.h"

namespace tavo::sim {

struct worldState;

class bleWorld {
 public:
  explicit bleWorld(bleScenario s);
  ~bleWorld();
  bleWorld(const bleWorld&) = delete;
  bleWorld& operator=(const bleWorld&) = delete;

  // The module of the scanner with this address (the first scanner when 0).
  scannerModule& module(uint64_t address = 0);
  // The module at that address, if a scanner has it.
  scannerModule* findModule(uint64_t address);
  // Renegotiates the ATT MTU of a scanner now.
  void setMaxPduSize(uint16_t mtu, uint64_t address = 0);
  // The radio's state from now on (abi::RadioState: the operator switches Bluetooth off or on).
  void setRadioState(int32_t state);

  // What the program did, in order ("FromBluetoothAddressAsync ...", "GetCharacteristicsAsync
  // Cached", "CCCD 1", "GattSession Close", ...).
  std::vector<std::string> events();
  // Misuse the fakes noticed (a write longer than the MTU allows, a subscription left behind).
  std::vector<std::string> errors();
  // Event subscriptions (Received, ValueChanged, ConnectionStatusChanged, ...) not removed.
  int liveSubscriptions();
  int writes(uint64_t address = 0);  // writes of TX
  // When the program wrote TX first and last (the update's first frame and REBOOT).
  std::pair<TimePoint, TimePoint> writeSpan(uint64_t address = 0);
  // The air time of the connection events that carried its packets.
  Duration airTime(uint64_t address = 0);
  // The connection events of a scanner's current connection as they were (and will be) after
  // every change so far; empty before its first session.
  eventGrid connectionEvents(uint64_t address = 0);
  // A device takes another address (a resolvable private address after unpairing): it advertises
  // and answers only under `to` from now on.
  void readdress(uint64_t from, uint64_t to);
  // Ends every platform call that hangs for good (the world's end does so too).
  void releaseHangs();
  // The BluetoothLEDevice pairing selector, answered by the simulated PC of a combined world.
  void answerSelector(std::function<HRESULT(uint8_t paired, HSTRING* out)> selector);

 private:
  std::shared_ptr<struct peripheral> device(uint64_t address);
  std::shared_ptr<worldState> st_;
};

}  // namespace tavo::sim
