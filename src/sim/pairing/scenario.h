#pragma once
// The Windows side of a simulated PC: which Bluetooth devices Windows knows, which are paired
// and over which transport, which appear nearby, and how Windows answers the program's
// enumeration, Plug and Play, pairing and unpairing requests. Times count from the call (or,
// for the watcher, from Start) on the simulated clock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "winrt/platform.h"

namespace tavo::sim {

inline constexpr Duration never = Duration::max();

// One PairingRequested event raised during a custom pairing. Until it is delivered it holds the
// handlers registered when pairing began, so a test lets late requests arrive before it ends.
struct pairingRequest {
  Duration at = 100ms;  // after Custom.PairAsync
  uint32_t kind = 1;    // DevicePairingKinds (1 ConfirmOnly, 2 DisplayPin, ...)
  std::string id;       // the ID the request names; empty: the device's own ID
};

struct simDevice {
  std::string id;  // the association endpoint ID
  std::string name;
  std::string transport = "BLE";  // "BLE" or "Classic"
  bool paired = false;
  bool canPair = true;
  bool nearby = false;           // a discovery watcher reports it although it is not paired
  bool inSnapshot = true;        // snapshots and watchers report its pairing (false: a pairing only PnP knows)
  bool staleInSnapshot = false;  // a paired snapshot reports it although it is not paired
  int32_t kind = 5;              // DeviceInformationKind of its DeviceInformation
  std::string answersAs;         // CreateFromIdAsync returns an endpoint with this ID (empty: id)
  // Successive CreateFromIdAsync calls for the device return endpoints with these IDs, the last
  // repeating ("": as answersAs says); the listings report the device as before.
  std::vector<std::string> openIDs;
  Duration openDelay = 50ms;   // CreateFromIdAsync completes after this (never: hangs)
  HRESULT openAEPError = 0;    // CreateFromIdAsync(id, props, kind) ends with this error
  HRESULT openError = 0;       // CreateFromIdAsync(id) ends with this error
  HRESULT isPairedResult = 0;  // a failing IsPaired read
  // Its DeviceInformation: a failing Id read, no IDeviceInformation2, a failing Kind or Pairing
  // read, a Pairing read that gives nothing.
  HRESULT idResult = 0;
  bool noInformation2 = false;
  HRESULT kindResult = 0;
  HRESULT pairingResult = 0;
  bool nullPairing = false;

  // PairAsync (Classic) and Custom.PairAsync (BLE).
  Duration pairDelay = 2s;
  int32_t pairStatus = 0;                // the result when Windows is satisfied
  int32_t unansweredStatus = 17;         // a custom pairing whose requests none accepted (RejectedByHandler)
  bool pairsAnyway = false;              // ends up paired whatever the status says
  std::vector<pairingRequest> requests;  // none: custom pairing needs no confirmation
  bool refusesHandler = false;           // add_PairingRequested refuses the program's handler
  // UnpairAsync
  Duration unpairDelay = 1s;
  int32_t unpairStatus = 0;
};

// A FindAllAsync snapshot per transport.
struct snapshotScript {
  Duration delay = 200ms;
  HRESULT aepError = 0;                // FindAllAsync(aqs, props, kind) ends with this error
  bool aepNothing = false;             // ... completes with no collection
  HRESULT aqsError = 0;                // FindAllAsync(aqs) ends with this error
  std::vector<uint32_t> failingItems;  // GetAt fails at these positions
  std::vector<uint32_t> nullItems;     // the collection holds nothing at these positions (ascending)
  HRESULT sizeResult = 0;              // a failing get_Size of the collection
  HRESULT selectorError = 0;           // GetDeviceSelectorFromPairingState fails
  bool selectorEmpty = false;          // ... returns an empty selector
};

struct watcherEvent {
  enum what { added, updated, removed } kind = added;
  Duration at{};
  std::string id;
};

// A DeviceWatcher per transport.
struct watcherScript {
  Duration seenAt = 300ms;    // Added for every device of the transport that is listed as paired or nearby
  Duration completedAt = 1s;  // EnumerationCompleted; never: not reported
  Duration abortAt = never;   // the watcher aborts (status 5)
  Duration stopDelay = 50ms;  // Stopping until then after Stop
  bool stopHangs = false;     // never reaches Stopped after Stop
  HRESULT createError = 0;
  HRESULT startError = 0;
  HRESULT stopError = 0;
  int refuseHandler = -1;  // 6, 8 or 10: that add_ call refuses the handler (after asking it for other IIDs)
  std::vector<watcherEvent> events;
};

// A device node of the Plug and Play tree under BTHLE.
struct cmNode {
  std::string instanceID;
  bool present = true;
  uint32_t type = 0x12;                  // DEVPROP_TYPE_STRING
  std::vector<uint8_t> value;            // the AepId property as stored
  std::optional<uint32_t> reportedSize;  // the size the call reports instead of value's
  CONFIGRET propertyResult = 0;
  CONFIGRET locateResult = 0;
};
// The AepId property bytes of an ID (UTF-16LE with its terminator).
std::vector<uint8_t> aepProperty(const std::string& id);
// A node carrying an endpoint's AepId.
cmNode bthleNode(std::string instanceID, const std::string& aepID, bool present = true);

struct configManagerScript {
  std::vector<cmNode> nodes;
  int growths = 0;             // CM_Get_Device_ID_ListW answers CR_BUFFER_SMALL this many times, a node added each time
  bool sizeUnwritten = false;  // CM_Get_Device_ID_List_SizeW succeeds without writing the length (Wine)
  std::optional<uint32_t> reportedLength;  // CM_Get_Device_ID_List_SizeW reports this length instead
  CONFIGRET sizeResult = 0;
  CONFIGRET listResult = 0;
};

struct pcScenario {
  std::vector<simDevice> devices;
  snapshotScript classicSnapshot, bleSnapshot;
  watcherScript classicWatcher, bleWatcher;
  configManagerScript cm;
  bool registerLEDeviceClass = true;  // also register Windows.Devices.Bluetooth.BluetoothLEDevice (selector only)
};

}  // namespace tavo::sim
