#pragma once
// The one simulated world: a PC with its Windows Bluetooth devices and the scanner nearby, whose
// BLE module takes an update. The training program, the command line, the fault matrix, the
// benchmark and the tests all start from standardWorld() and change it by named edits (the fault
// catalogue in sim/world/faults.h, the link speeds below).
//
// The standard world: Windows knows a keyboard, headphones and a fitness band; the scanner
// "TAVO S" is nearby in pairing mode (pairable from the program) and, as the operator would do in
// the Windows settings, it ends up paired shortly after the program's first listing of the
// devices has ended, so that "Поиск" proposes it as a new pairing. After its pairing is removed
// (SX0F) it is pairable again and pairs itself again after the next listing. It advertises the OTA
// service under the address that its Windows device ID carries, so the BLE search preselects it;
// a phone, a speaker and the band advertise nearby as well. Its module answers every frame at
// once, over a link that answers 15 ms after each write. The PC runs Windows 10.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "devices/paired.h"
#include "sim/ble/scenario.h"
#include "sim/ble/world.h"
#include "sim/pairing/devices.h"
#include "sim/pairing/scenario.h"
#include "sim/rt/clock.h"

namespace tavo::sim {

inline constexpr uint64_t scannerAddress = 0xC8478C1A2B3C;
inline constexpr const char* scannerID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c8:47:8c:1a:2b:3c";
inline constexpr const char* scannerName = "TAVO S";

struct worldSetup {
  pcScenario pc;
  bleScenario ble;
  // The scanner turns paired in Windows this long after a listing starts while it is not paired
  // (never: only the program pairs it). A listing takes about 21 s (two 10 s watcher windows),
  // so the pairing shows in the next one.
  Duration pairsAfterListing = 24s;
  // Simulated seconds per real second where the world runs in front of a person (a world that
  // would keep the operator waiting runs faster).
  double speed = 1;
  std::string version = "V2.0.7";  // what the scanner types in answer to SX32
  // A scanner with a resolvable private address advertises under a new one once Windows removed
  // its pairing (0: it keeps its address).
  uint64_t addressAfterUnpair = 0;
};

worldSetup standardWorld();
// The scanner's GATT side and its module, for edits.
gattPlan& scanner(worldSetup& w);
// The scanner as step 1 of the preparation confirms it.
pairedDevice confirmedScanner();

// A bench of scanners: n of them (1..16) in OTA mode nearby, each a copy of the standard scanner
// (its advertisement, GATT side and module, with a flash of its own) under an address of its own,
// scannerAddressOf(k) for k = 0..n-1; the first is the standard scanner. Edits made to the first
// scanner before are copied too.
inline constexpr int maxScanners = 16;
uint64_t scannerAddressOf(int k);
void addScanners(worldSetup& w, int n);
// The k-th scanner's GATT side (k < the number of scanners).
gattPlan& scannerAt(worldSetup& w, int k);
// A scanner as step 1 would confirm it, by its address.
pairedDevice confirmedScannerAt(uint64_t address);

// Link speeds, as named edits of the standard world.
// Every call of the GATT link answers at once and the module after 2 ms: a whole update of a
// small image costs a fraction of a simulated second.
void instantLink(worldSetup& w);
// Each write completes one connection interval after it starts and its answer comes one
// interval later, as on a link where every packet waits for the next connection event.
void intervalLink(worldSetup& w, Duration interval);

// The link as connection events (gattPlan::connectionEvents): a write completes when queued, its
// packet leaves at the next connection event, and the module's answer at the next event after
// the module produced it.
struct eventLinkTiming {
  // From the link's start on; the last step lasts for good.
  std::vector<intervalStep> intervals{{30ms}};
  Duration phase = 1250us;    // from the link's start to its first connection event
  int mtuAfterEvents = 4;     // the MTU exchange completes at this event (MaxPduSize reads 23 until then)
  Duration eraseTime = 10ms;  // the module erases a page this long before it answers
};
void connectionEventLink(worldSetup& w, const eventLinkTiming& s);
// Windows' way with a new connection: about 60 ms for the first events, then the interval the
// device prefers.
std::vector<intervalStep> windowsIntervals(Duration preferred, int64_t initialEvents = 10);

// The PC runs Windows 11: the scanner's device object has IBluetoothLEDevice6, and a
// ThroughputOptimized request takes its link to 15 ms six connection events later. (The
// standard world's PC runs Windows 10.)
void windows11(worldSetup& w);

// The world registered with the simulated runtime for the lifetime of the object, its events on
// `clock` (which must be the process clock). The simulated platform must be installed first.
class simWorld {
 public:
  simWorld(worldSetup s, simClock& clock);
  ~simWorld();
  simWorld(const simWorld&) = delete;
  simWorld& operator=(const simWorld&) = delete;

  simPC& pc();
  bleWorld& ble();
  scannerModule& module(uint64_t address = scannerAddress) { return ble().module(address); }
  const worldSetup& setup() const;

 private:
  struct parts;
  std::shared_ptr<parts> p_;
};

}  // namespace tavo::sim
