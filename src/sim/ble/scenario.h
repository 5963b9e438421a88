#pragma once
// The Bluetooth LE world of a simulated run: who advertises what and when, how the scanner's
// GATT server answers, and the faults to inject. Times of advertisements count from the
// watcher's Start; every other time from the call that starts it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "sim/ble/timing.h"
#include "sim/module/module.h"
#include "sim/rt/fakes.h"
#include "winrt/guid.h"
#include "winrt/iid.h"
#include "winrt/platform.h"
#include "winrt/slots.h"

namespace tavo::sim {

// One advertiser. With active scanning a device whose name (or some UUIDs) sits in its scan
// response reports twice per advertisement: the plain advertisement, then the scan response.
struct advert {
  Duration at{};     // first report, after Start
  Duration every{};  // repeats at this interval while the watcher runs; 0: once
  uint64_t address = 0;
  int32_t addressType = abi::BluetoothAddressType::Public;
  std::string name;
  bool nameInScanResponse = false;
  int16_t rssi = -60;
  std::vector<guid> uuids;              // service UUIDs of the advertisement
  std::vector<guid> scanResponseUuids;  // of the scan response
  bool addressFails = false;            // get_BluetoothAddress fails
  bool noArgs2 = false;                 // the event arguments lack ...ReceivedEventArgs2 (older Windows)
  // The advertiser comes into range this long after the world was made (a unit brought to the
  // bench later): nothing of it is received before.
  Duration inRangeFrom{};
  // It leaves the range this long after the world was made (a unit taken off the bench): nothing
  // of it is received from then on.
  std::optional<Duration> outOfRangeFrom;
};

struct watcherPlan {
  std::vector<advert> adverts;
  std::optional<Duration> abortAt;        // the adapter is switched off: Aborted from then on
  std::optional<Duration> statusFailsAt;  // get_Status fails from then on
  HRESULT activateResult = 0;             // RoActivateInstance of the watcher class
  HRESULT scanningModeResult = 0;
  HRESULT startResult = 0;
  HRESULT stopResult = 0;
  bool refuseHandler = false;  // add_Received asks the handler for an interface it lacks
  Duration stopDelay = 30ms;   // Stopping lasts this long
  bool stopHangs = false;      // and never ends
  // With abortAt: the Stopped event then names this BluetoothError (unset: the watcher aborts
  // without raising Stopped, as a driver that gives no reason). A watcher stopped by the program
  // raises Stopped with Success once it is Stopped.
  std::optional<int32_t> abortError;
  // Further Stopped events, this long after Start, with these errors, whatever the status says:
  // Windows documents no order between the event and the status turning Aborted, nor that it
  // raises the event once.
  std::vector<std::pair<Duration, int32_t>> stoppedEvents;
  bool refuseStoppedHandler = false;  // add_Stopped asks the handler for an interface it lacks
};

struct characteristicLayout {
  guid uuid;
  uint32_t properties = 0;
};

struct serviceLayout {
  guid uuid;
  std::vector<characteristicLayout> characteristics;
};

// The module's OTA service as the scanner offers it, among the standard services.
std::vector<serviceLayout> scannerServices();

// How one TX write goes wrong, as Windows would show it.
enum class writeFault {
  none,
  callFails,    // WriteValueWithOptionAsync itself returns `hresult`
  noOperation,  // it succeeds without an operation
  asyncError,   // the operation ends with status Error and `hresult`
  oddStatus,    // the operation reports AsyncStatus `value`
  hangs,        // the operation never completes (the module never gets the frame)
  gattStatus,   // it completes with GattCommunicationStatus `value`
  noAsyncInfo,  // the operation refuses IAsyncInfo
  statusFails,  // its get_Status returns `hresult`
  resultsFail,  // it completes, but GetResults returns `hresult`
  lost,         // completes with Success, but the module never receives the frame
};

// How the notifications that answer a write go wrong (the module's own answer faults are
// moduleFault's).
enum class notifyFault {
  none,
  valueFails,    // get_CharacteristicValue returns `hresult`
  nullValue,     // it returns no buffer
  lengthLies,    // the buffer claims `value` bytes
  noByteAccess,  // the buffer refuses IBufferByteAccess
  flood,         // `value` copies of the answer arrive `extraAfter` after it
};

// Matches the nth (0-based) write of an opcode, or every write of it when nth is unset; an
// unset opcode counts every write. The first matching fault applies.
struct frameFault {
  std::optional<uint8_t> command;
  std::optional<int> nth;
  writeFault write = writeFault::none;
  notifyFault notify = notifyFault::none;
  HRESULT hresult = 0;
  int64_t value = 0;
  Duration extraAfter = 10ms;  // flood: inside the pause after an erase, while no request waits
  // gattStatus: the ATT error byte its GattWriteResult carries (lost on the write without result).
  std::optional<uint8_t> protocolError;
};

// What the session answers to one MaxPduSize read.
struct mtuRead {
  uint16_t mtu = 247;
  HRESULT fails = 0;  // the read fails with this
  Duration hang{};    // the read blocks this long first (neverCompletes: until the run ends)
};

// A platform call that blocks before it answers (a Windows Bluetooth stack that hangs).
struct callBlock {
  Duration hang{};    // neverCompletes: until the run ends
  HRESULT fails = 0;  // then the call fails with this instead of answering
};

// A call of the link's teardown that never returns (some adapters and Windows builds).
enum class teardownHang { none, unsubscribe, serviceClose, maintainOff, sessionClose, deviceClose };

// How a preferred-connection-parameters request (Windows 11) goes on one scanner's link.
struct preferredPlan {
  HRESULT callResult = 0;  // RequestPreferredConnectionParameters itself fails with this
  int32_t status = abi::BluetoothLEPreferredConnectionParametersRequestStatus::Success;  // the request's
  bool peripheralAccepts = true;  // the scanner takes the new parameters; otherwise the link keeps its own
  // What the link runs at once a ThroughputOptimized request took effect (the scanner's choice
  // within the preset's range).
  linkParameters throughput{.interval = 15ms, .latency = 0, .timeout = 2s};
  int64_t afterEvents = 6;  // connection events from the request (and from its Close) to the change
};

// The scanner leaves the PC's range (or is switched off) in the middle of an update, and may come
// back. The module's answer number afterAnswers + 1 of the scanner's whole life (counted over all
// its connections) is lost with the link: its frame reached the module and took effect, and the
// link goes down when the answer would have left (ConnectionStatusChanged, notifications off, the
// session Closed, every object of that connection dead). Until backAfter later the scanner does
// not advertise, and a session to it comes up but its services are Unreachable; from then a new
// session connects it again, with connection events and an MTU exchange of its own.
//
// A session that keeps MaintainConnection when the scanner is back is connected again by Windows
// itself: the scanner, held connected, stops advertising, and its module's notifications are off
// (the peer is not bonded: its CCCD does not outlive a connection) until the program writes Notify
// again; the session's objects work again, and Windows holds the scanner until that session closes
// or sets MaintainConnection false.
struct linkLoss {
  int afterAnswers = 0;
  Duration backAfter = 3s;  // neverCompletes: it never comes back
  // It restarted while away: the module's flash base moves up by 64 KiB (moduleRestartStep) and
  // what it counted of the update so far is forgotten; the flash keeps its contents.
  bool moduleRestarts = false;
  // Windows raises the loss's ConnectionStatusChanged and SessionStatusChanged this long after the
  // link went down (on threads of its own): a handler may then read a device or session whose
  // state has moved on, while the session's event arguments still carry the transition (Closed).
  Duration heardAfter{};
};
inline constexpr uint32_t moduleRestartStep = 0x10000;

// The GATT side of one scanner.
struct gattPlan {
  uint64_t address = 0;
  int32_t addressType = abi::BluetoothAddressType::Public;  // a lookup by the other known type finds nothing
  std::string name = "TAVO";
  bool present = true;  // false: the device lookup completes with no device

  // Timing and outcome of each asynchronous call (delay neverCompletes: the call hangs).
  asyncPlan lookup, session, services, characteristics, cccd, write;
  // Successive GattCommunicationStatus results, one per call (the last repeats).
  std::vector<int32_t> servicesStatus{0};
  std::vector<int32_t> characteristicsStatus{0};
  std::vector<int32_t> cccdStatus{0};
  std::vector<int32_t> writeStatus{0};
  // The ATT error byte of a refused CCCD write, as its GattWriteResult carries it.
  std::optional<uint8_t> cccdProtocolError;

  std::vector<serviceLayout> serviceList = scannerServices();
  bool canMaintainConnection = true;
  uint16_t maxPduSize = 247;
  // After the nth write of TX (counting from 1), MaxPduSize becomes the given value.
  std::vector<std::pair<int, uint16_t>> pduChanges;
  // When set, the nth MaxPduSize read answers the nth entry (the last repeats) instead.
  std::vector<mtuRead> mtuReads;
  // The nth device lookup blocks inside the call as the nth entry says (later ones do not).
  std::vector<callBlock> lookupBlocks;
  std::vector<frameFault> frameFaults;  // faults of single TX writes and their answers
  teardownHang hangs = teardownHang::none;
  // The module's firmware changed since Windows cached its GATT database: characteristics read
  // Cached carry stale handles, and writes through them reach nothing.
  bool staleCache = false;
  // The link drops after this many answers: writes still complete (queued) but reach nothing,
  // nothing more arrives, and the device reports itself disconnected.
  std::optional<int> dropAfterAnswers;
  std::vector<linkLoss> losses;        // each at an answer of its own
  int incompleteServiceLists = 0;      // the first service queries list everything but the OTA service
  bool downAtFirstStatusRead = false;  // the link is found down when the program first asks for it
  // After REBOOT the module restarts and the link drops once Windows' supervision time-out passes
  // (neverCompletes: the module keeps the link).
  Duration rebootDrop = 4s;

  Duration latency = 5ms;  // from a write to the notifications it causes

  // The connection from the link's start (when its session comes up) on: the interval sequence,
  // the time to the first connection event, and the rest of its timing (the interval comes from
  // the sequence). With connectionEvents every TX packet leaves, and every notification arrives,
  // only at a connection event: a write completes when queued (write.delay after it starts) and
  // its packet leaves at the first event after that; the module's answer leaves at the first
  // event after it is ready. Otherwise answers come `latency` after each write and the sequence is
  // only what Windows reports of the link.
  std::vector<intervalStep> intervals{{30ms}};
  Duration phase{};
  linkParameters timing;
  int phy = 1;  // both directions: 1 LE 1M, 2 LE 2M, 3 LE Coded
  bool connectionEvents = false;
  Duration eraseTime{};  // with connection events: a page erase delays the module's answer this much
  // The ATT MTU exchange completes at the first connection event this long after the link's
  // start: MaxPduSize reads 23 until then, then maxPduSize, and MaxPduSizeChanged fires. Unset:
  // maxPduSize from the start; neverCompletes: the exchange never completes.
  std::optional<Duration> mtuExchange;
  preferredPlan preferred;         // Windows 11
  std::optional<int> notifyLimit;  // notifications stop after this many
  int unsolicited = 0;             // notifications answering nothing, sent once Notify is enabled
  moduleConfig module;             // the scanner module behind TX and RX

  bool noDeviceId = false;                 // get_BluetoothDeviceId gives no object
  bool noSession = false;                  // the session lookup completes with no session
  bool refuseValueChangedHandler = false;  // add_ValueChanged asks the handler for an interface it lacks
  bool refuseStatusHandler = false;        // add_ConnectionStatusChanged does the same
  bool refuseSessionHandler = false;       // and the session's add_SessionStatusChanged
  HRESULT connectionStatusResult = 0;      // get_ConnectionStatus fails with this
  bool nullNotifyValue = false;            // notifications carry no buffer
  bufferPlan notifyBuffer;                 // how the buffers of notifications behave

  // Older Windows versions and misbehaving drivers.
  bool noDevice3 = false;   // the device lacks IBluetoothLEDevice3
  bool noDevice4 = false;   // and IBluetoothLEDevice4
  bool noService3 = false;  // the service lacks IGattDeviceService3
  // The characteristics lack IGattCharacteristic3 (Windows before 1703): their writes answer
  // with a bare GattCommunicationStatus, without a GattWriteResult.
  bool noCharacteristic3 = false;
  HRESULT deviceIdResult = 0;          // get_BluetoothDeviceId fails
  HRESULT canMaintainResult = 0;       // get_CanMaintainConnection fails
  HRESULT maintainResult = 0;          // put_MaintainConnection fails
  HRESULT serviceUuidResult = 0;       // get_Uuid of a service fails
  vectorPlan servicesVector;           // the services list misbehaves
  vectorPlan characteristicsVector;    // the characteristics list misbehaves
  std::vector<uint32_t> nullServices;  // positions of the services list that hold no object
};

// Windows' default Bluetooth adapter and its radio, as a program reads them
// (BluetoothAdapter.GetDefaultAsync, GetRadioAsync, Radio.State).
struct radioPlan {
  bool registered = true;  // BluetoothAdapter is a class Windows knows
  asyncPlan adapterLookup, radioLookup;
  bool noAdapter = false;  // GetDefaultAsync completes without an adapter
  bool noRadio = false;    // GetRadioAsync completes without a radio
  int32_t state = abi::RadioState::On;
  HRESULT stateResult = 0;  // get_State fails with this
};

struct bleScenario {
  watcherPlan watcher;
  std::vector<gattPlan> devices;
  // Windows 11: devices have IBluetoothLEDevice6 (connection parameters, PHY, preferred-parameters
  // requests) and BluetoothLEPreferredConnectionParameters is registered; Windows 10 has neither.
  bool windows11 = false;
  // How many links the adapter holds at once (0: no limit). A session beyond them comes up, but
  // its device stays unreachable (GetGattServicesAsync answers Unreachable) until one closes.
  int maxLinks = 0;
  radioPlan radio;
  // The PC has just started: Windows has received no advertisement since, and
  // BluetoothLEDevice.FromBluetoothAddressAsync completes without a device for an address that no
  // scan has seen advertising since the start; once a watcher (any program's) received it, the
  // lookup finds it. Unset: a PC that has seen every device advertise already.
  bool freshBoot = false;
};

}  // namespace tavo::sim
