#pragma once
// The shared state behind the fake Bluetooth LE classes of one bleWorld (internal to
// src/sim/ble). One lock guards it; it is never held while the program's handlers run.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/ble/scenario.h"
#include "sim/ble/timing.h"
#include "sim/module/module.h"
#include "base/clock.h"
#include "sim/rt/fake.h"
#include "winrt/com.h"

namespace tavo::sim {

struct worldState;

// Subscribers of one characteristic object.
struct charState {
  guid uuid;
  uint32_t properties = 0;
  int era = 0;  // the peripheral's losses when it was made: dead while older than its liveFrom
  std::vector<std::pair<int64_t, comRef>> handlers;
};

// An event handler subscribed on one of a peripheral's objects, with that object: it is the
// sender of every call and stays alive while the subscription lasts, as Windows keeps it.
struct subscription {
  int64_t token = 0;
  comRef handler;
  comRef sender;
};

// The peripheral's current connection (a new session brings up a new one).
struct linkState {
  uint64_t generation = 0;  // of the connection: what was planned for an older one is dropped
  uint64_t version = 0;     // of its event plan: a change planned before a newer change is dropped
  TimePoint start{};
  eventGrid grid;     // empty until the first session
  bool open = false;  // a session holds it
};

// What Windows knows of one GattSession object (under the world's lock).
struct sessionLife {
  int era = 0;             // the peripheral's losses when it was made
  bool connected = false;  // it brought up (or shares) a connection; one made while the scanner was away did not
  bool maintain = false;   // MaintainConnection
  bool closed = false;
};

// The adapter's one radio: the connection events that carry packets, of every link, each held
// from its anchor for its air time.
struct airSlot {
  TimePoint from, to;
  const void* link = nullptr;  // the peripheral whose event it is
};

struct peripheral {
  gattPlan plan;
  std::shared_ptr<scannerModule> module;
  uint16_t pdu = 0;
  int writes = 0;                   // writes of TX
  std::map<uint8_t, int> writesOf;  // writes of TX per opcode
  int mtuReads = 0;                 // MaxPduSize reads
  int lookups = 0;                  // device lookups by address
  int servicesCalls = 0;
  int characteristicsCalls = 0;
  int cccdCalls = 0;
  bool notifyEnabled = false;
  int delivered = 0;
  int answers = 0;                      // frames the module answered, over its whole life (what a linkLoss counts)
  Duration air{};                       // of the events that carried its packets
  TimePoint firstWrite{}, lastWrite{};  // of TX
  bool linkDown = false;                // the connection is gone
  bool linkRefused = false;             // its newest session came beyond the adapter's links
  // Links lost so far (linkLoss). Objects of the connection before a loss know an older count:
  // their writes reach nothing, their queries and Notify fail as Unreachable. Objects of `liveFrom`
  // and later live: a loss moves it to the new count, Windows' own reconnection of a session that
  // keeps MaintainConnection back to that session's (its objects work again).
  int losses = 0;
  int liveFrom = 0;
  bool lost = false;                         // its link went down with a loss and no session has brought it up since
  TimePoint awayUntil{};                     // out of range, silent and unreachable until then (kNever: for good)
  int statusReads = 0;                       // ConnectionStatus reads
  std::vector<std::weak_ptr<charState>> rx;  // live RX characteristic objects
  linkState link;
  std::vector<std::weak_ptr<sessionLife>> sessions;  // every GattSession made of it
  // Windows connected it again by itself for this session (MaintainConnection): connected, the
  // scanner does not advertise; held until that session closes or lets the connection go.
  std::shared_ptr<sessionLife> heldFor;
  std::vector<subscription> parametersChanged;  // on BluetoothLEDevice objects (IBluetoothLEDevice6)
  std::vector<subscription> statusChanged;      // ConnectionStatusChanged, on BluetoothLEDevice objects
  std::vector<subscription> pduChanged;         // on GattSession objects
  std::vector<subscription> sessionChanged;     // SessionStatusChanged, on GattSession objects
};

struct worldState {
  std::mutex mu;
  watcherPlan watcher;
  radioPlan radio;
  bool windows11 = false;
  TimePoint madeAt{};  // when the world was made
  int maxLinks = 0;    // 0: no limit
  // A PC that has just started: a lookup by address finds only what a scan saw since (`seen`).
  bool freshBoot = false;
  std::vector<uint64_t> seen;  // addresses Windows received an advertisement of, with freshBoot
  int links = 0;               // sessions that hold one of the adapter's links
  std::vector<airSlot> air;    // events to come that carry packets
  std::vector<std::shared_ptr<peripheral>> devices;
  std::vector<std::string> events;  // what the program did, in order
  std::vector<std::string> errors;  // misuse the fakes noticed
  int subscriptions = 0;            // event subscriptions not yet removed
  int64_t nextToken = 0x100;
  // GetDeviceSelectorFromPairingState of the BluetoothLEDevice statics (the simulated PC's).
  std::function<HRESULT(uint8_t paired, HSTRING* out)> selector;

  // Calls that hang for good wait here until the world releases them (at its end, or when a run
  // gives up on them); time goes on meanwhile.
  Waitable hung;
  bool hangsReleased = false;  // under hung.mu
  void hangUntilReleased() {
    std::unique_lock lk(hung.mu);
    clock().waitUntil(hung, lk, kNever, [this] { return hangsReleased; });
  }
  void releaseHangs() {
    {
      std::lock_guard lk(hung.mu);
      hangsReleased = true;
    }
    clock().wake(hung);
  }

  void note(std::string e) {
    std::lock_guard lk(mu);
    events.push_back(std::move(e));
  }
  void misuse(std::string e) {
    std::lock_guard lk(mu);
    errors.push_back(std::move(e));
  }
  std::shared_ptr<peripheral> find(uint64_t address) {
    std::lock_guard lk(mu);
    for (auto& p : devices)
      if (p->plan.address == address) return p;
    return nullptr;
  }
};

// Runs fn on a thread of the simulated platform at time t of the process clock.
void platformAt(TimePoint t, std::function<void()> fn);

// Calls an event handler object (TypedEventHandler Invoke) with borrowed arguments.
HRESULT invokeHandler(const comRef& handler, com args);
HRESULT invokeHandler(const comRef& handler, com sender, com args);

// The connection of a peripheral (link.cpp). Its session brings it up at `at`: the interval
// sequence starts, the MTU exchange is planned, and so is every ConnectionParametersChanged.
void startLink(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, TimePoint at);
// With connection events: when a packet ready at t leaves (or arrives). Without: t itself. Under w->mu.
TimePoint packetTime(const peripheral& p, TimePoint t);
// With connection events: the event that carries a packet of an ATT value of `valueBytes`
// ready at t, which it then holds on the radio: the first of p's events after t that overlaps
// no event of another link, as a controller skips an event it has no room for. Without: t
// itself. Under w.mu.
TimePoint sendAt(worldState& w, peripheral& p, TimePoint t, size_t valueBytes);
// From the `afterEvents`-th connection event after now on, the link runs at `to` (a preferred-
// parameters request taking effect, or its Close undoing it).
void changeLink(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, linkParameters to);
// What the scanner's own interval sequence ends at: the link's parameters without a request.
linkParameters ownParameters(const gattPlan& g);
// Calls every handler of `list` with its sender and no arguments, outside the lock.
void raiseEvent(const std::shared_ptr<worldState>& w, const std::vector<subscription> peripheral::*list,
                const std::shared_ptr<peripheral>& p);
// SessionStatusChanged to every subscriber, its arguments carrying `status` (abi::GattSessionStatus):
// the transition, whatever the session reads by the time a handler runs.
void raiseSessionStatus(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, int32_t status);
// Whether the scanner is out of range now (after a loss, until it is back). Under w.mu.
bool away(const peripheral& p);
// Whether it advertises now: in range, and not held connected by Windows. Under w.mu.
bool advertising(const peripheral& p);
// A session lets its connection go (closed, or MaintainConnection off): where Windows held the
// scanner for it and no other session shares the connection, the connection ends.
void letGo(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p,
           const std::shared_ptr<sessionLife>& session);
// The link goes down (a drop, the module's restart after REBOOT); ConnectionStatusChanged tells
// every subscriber if it was up.
void dropLink(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p);
// The link is lost as `loss` says, now: down, notifications off, the scanner away until it is
// back, its module restarted if the loss says so; ConnectionStatusChanged tells every subscriber.
void loseLink(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, const linkLoss& loss);
// A new session of a scanner whose link was lost connects it again if it is back in range and
// the adapter gave the session a link: the link is up from now, and ConnectionStatusChanged
// tells every subscriber at `at`, when the connection completes. Whether the link is up.
bool reconnect(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, TimePoint at);
// Event subscriptions on a peripheral's objects: the token, or E_NOINTERFACE when the handler
// lacks `handlerIID`; removal releases the handler and the sender after the lock.
HRESULT subscribe(const std::shared_ptr<worldState>& w, std::vector<subscription>& list, com handler,
                  const guid& handlerIID, comRef sender, int64_t* token);
void unsubscribe(const std::shared_ptr<worldState>& w, std::vector<subscription>& list, int64_t token);

// The classes behind the registered factories (watcher.cpp, device.cpp, gatt.cpp, adapter.cpp).
HRESULT activateWatcher(const std::shared_ptr<worldState>& w, void** out);
HRESULT deviceStatics(const std::shared_ptr<worldState>& w, const guid& iid, void** out);
HRESULT sessionStatics(const std::shared_ptr<worldState>& w, const guid& iid, void** out);
// BluetoothAdapter's statics (adapter.cpp): the default adapter and its radio.
HRESULT adapterStatics(const std::shared_ptr<worldState>& w, const guid& iid, void** out);

// Windows 11's connection-parameter objects (parameters.cpp): what the link runs at now, its PHY
// (both directions), the presets' statics, and a request for a preset on p's link.
comRef makeConnectionParameters(linkParameters p);
comRef makeConnectionPhy(int phy);
HRESULT preferredStatics(const guid& iid, void** out);
HRESULT requestPreferred(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, void* params,
                         void** out);

// Objects of the GATT side handed out by the device (gatt.cpp).
comRef makeServicesResult(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, int32_t status,
                          bool incomplete);
comRef makeDeviceId(const std::shared_ptr<peripheral>& p);
// GattSessionStatusChangedEventArgs: the status the session changed to, and BluetoothError Success.
comRef makeSessionStatusArgs(int32_t status);
std::shared_ptr<peripheral> peripheralOfId(void* id);

// Hands out a fake as `iid` through an out-parameter (the fake's first reference).
inline HRESULT handOut(fake* f, const guid& iid, void** out) {
  if (!out) {
    f->release();
    return hresult::pointer;
  }
  com c = f->face(iid);
  *out = c.p;
  if (!c) {
    f->release();
    return hresult::noInterface;
  }
  return hresult::ok;
}

template <class T>
T successive(const std::vector<T>& v, int n) {
  return v.empty() ? T{} : v[std::min<size_t>(size_t(n), v.size() - 1)];
}

}  // namespace tavo::sim
