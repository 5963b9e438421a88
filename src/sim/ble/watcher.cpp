// The advertisement watcher, its Received event arguments and the advertisements they carry.

#include <algorithm>

#include "base/format.h"
#include "sim/ble/state.h"
#include "sim/rt/runtime.h"
#include "winrt/iid.h"

namespace tavo::sim {
namespace {

namespace WS = abi::BluetoothLEAdvertisementWatcherStatus;
constexpr const char* advNamespace = "Windows.Devices.Bluetooth.Advertisement.";

// What one Received event carries. It is a copy of the advert's data, so event arguments that a
// handler keeps do not depend on the watcher or its plan.
struct report {
  uint64_t address;
  int32_t addressType;
  std::string name;
  int16_t rssi;
  std::vector<guid> uuids;
  bool addressFails;
  bool noArgs2;
  bool scanResponse;
};

// Built anew for each get_Advertisement call with its own copy of the name and UUIDs, so it can
// outlive the arguments it came from.
struct fakeAdvertisement : fake {
  explicit fakeAdvertisement(const report& r)
      : fake(std::string(advNamespace) + "BluetoothLEAdvertisement"), name(r.name), uuids(r.uuids) {
    implement(iid::IBluetoothLEAdvertisement, table);
  }
  static HRESULT TAVO_STDCALL getFlags(void*, void** out) {
    *out = nullptr;  // no flags section
    return 0;
  }
  static HRESULT TAVO_STDCALL getLocalName(void* self, HSTRING* out) {
    *out = makeHString(std::string_view(fake::self<fakeAdvertisement>(self).name));
    return 0;
  }
  // detach gives up the wrapper's reference, so the caller receives it and must release it.
  static HRESULT TAVO_STDCALL getServiceUuids(void* self, void** out) {
    *out = fakeGuidVector(fake::self<fakeAdvertisement>(self).uuids).detach().p;
    return 0;
  }
  static inline const vtable<itf::IBluetoothLEAdvertisement> table{
      {slot::IBluetoothLEAdvertisement::get_Flags, &getFlags},
      {slot::IBluetoothLEAdvertisement::get_LocalName, &getLocalName},
      {slot::IBluetoothLEAdvertisement::get_ServiceUuids, &getServiceUuids}};

  std::string name;
  std::vector<guid> uuids;
};

// The arguments of one Received event. All handlers of a report are called with the same object,
// so its getters only read r.
struct fakeReceivedArgs : fake {
  explicit fakeReceivedArgs(report rep)
      : fake(std::string(advNamespace) + "BluetoothLEAdvertisementReceivedEventArgs"), r(std::move(rep)) {
    implement(iid::IBluetoothLEAdvertisementReceivedEventArgs, table);
    // Without this interface the arguments offer no address type and no scan response flag; only
    // get_AdvertisementType still tells the two kinds of report apart.
    if (!r.noArgs2) implement(iid::IBluetoothLEAdvertisementReceivedEventArgs2, table2);
  }
  static report& of(void* self) { return fake::self<fakeReceivedArgs>(self).r; }
  static HRESULT TAVO_STDCALL getRssi(void* self, int16_t* out) {
    *out = of(self).rssi;
    return 0;
  }
  static HRESULT TAVO_STDCALL getAddress(void* self, uint64_t* out) {
    // On failure the out value is left unwritten, so a caller must check the result before it uses
    // the address.
    if (of(self).addressFails) return hresult::fail;
    *out = of(self).address;
    return 0;
  }
  static HRESULT TAVO_STDCALL getType(void* self, int32_t* out) {
    *out = of(self).scanResponse ? abi::BluetoothLEAdvertisementType::ScanResponse
                                 : abi::BluetoothLEAdvertisementType::ConnectableUndirected;
    return 0;
  }
  // Nanoseconds are divided by 100 to give ticks of 100 ns, so 1 ms counts as 10,000. The clock is
  // read when the getter is called, not when the advertisement was delivered.
  static HRESULT TAVO_STDCALL getTimestamp(void*, int64_t* out) {
    *out = clock().now().time_since_epoch().count() / 100;
    return 0;
  }
  static HRESULT TAVO_STDCALL getAdvertisement(void* self, void** out) {
    return handOut(new fakeAdvertisement(of(self)), iid::IBluetoothLEAdvertisement, out);
  }
  static HRESULT TAVO_STDCALL getAddressType(void* self, int32_t* out) {
    *out = of(self).addressType;
    return 0;
  }
  static HRESULT TAVO_STDCALL getTxPower(void*, void** out) {
    *out = nullptr;
    return 0;
  }
  static HRESULT TAVO_STDCALL getFalse(void*, uint8_t* out) {
    *out = 0;
    return 0;
  }
  static HRESULT TAVO_STDCALL getScanResponse(void* self, uint8_t* out) {
    *out = of(self).scanResponse;
    return 0;
  }
  static inline const vtable<itf::IBluetoothLEAdvertisementReceivedEventArgs> table{
      {slot::IBluetoothLEAdvertisementReceivedEventArgs::get_RawSignalStrengthInDBm, &getRssi},
      {slot::IBluetoothLEAdvertisementReceivedEventArgs::get_BluetoothAddress, &getAddress},
      {slot::IBluetoothLEAdvertisementReceivedEventArgs::get_AdvertisementType, &getType},
      {slot::IBluetoothLEAdvertisementReceivedEventArgs::get_Timestamp, &getTimestamp},
      {slot::IBluetoothLEAdvertisementReceivedEventArgs::get_Advertisement, &getAdvertisement}};
  static inline const vtable<itf::IBluetoothLEAdvertisementReceivedEventArgs2> table2{
      {slot::IBluetoothLEAdvertisementReceivedEventArgs2::get_BluetoothAddressType, &getAddressType},
      {slot::IBluetoothLEAdvertisementReceivedEventArgs2::get_TransmitPowerLevelInDBm, &getTxPower},
      {slot::IBluetoothLEAdvertisementReceivedEventArgs2::get_IsAnonymous, &getFalse},
      {slot::IBluetoothLEAdvertisementReceivedEventArgs2::get_IsConnectable, &getFalse},
      {slot::IBluetoothLEAdvertisementReceivedEventArgs2::get_IsScannable, &getFalse},
      {slot::IBluetoothLEAdvertisementReceivedEventArgs2::get_IsDirected, &getFalse},
      {slot::IBluetoothLEAdvertisementReceivedEventArgs2::get_IsScanResponse, &getScanResponse}};

  report r;
};

// The arguments of the watcher's Stopped event.
struct fakeStoppedArgs : fake {
  explicit fakeStoppedArgs(int32_t e)
      : fake(std::string(advNamespace) + "BluetoothLEAdvertisementWatcherStoppedEventArgs"), error(e) {
    implement(iid::IBluetoothLEAdvertisementWatcherStoppedEventArgs, table);
  }
  static HRESULT TAVO_STDCALL getError(void* self, int32_t* out) {
    *out = fake::self<fakeStoppedArgs>(self).error;
    return 0;
  }
  static inline const vtable<itf::IBluetoothLEAdvertisementWatcherStoppedEventArgs> table{
      {slot::IBluetoothLEAdvertisementWatcherStoppedEventArgs::get_Error, &getError}};
  int32_t error;
};

// Kept apart from the watcher behind a shared_ptr, so that scheduled callbacks can hold a weak
// reference and do nothing once the watcher is gone. mu guards every field here.
struct watcherState {
  std::mutex mu;
  int32_t status = WS::Created;
  int32_t mode = abi::BluetoothLEScanningMode::Passive;
  // Token and handler pairs in order of subscription, which is also the order in which the
  // handlers are called.
  std::vector<std::pair<int64_t, comRef>> handlers;
  std::vector<std::pair<int64_t, comRef>> stoppedHandlers;
  TimePoint started{};
  // Has a meaning only once stop has set the status to Stopping.
  TimePoint stopAt{};

  // With mu held: the status as time has moved it.
  int32_t current(const watcherPlan& plan) {
    const TimePoint now = clock().now();
    // No timer changes the status; it moves when someone asks, so code that needs the true status
    // must call current rather than read the field. With abortAt at 2 s, a query 1.9 s after the
    // start still gives Started, and one at exactly 2 s gives Aborted.
    if (status == WS::Started && plan.abortAt && now >= started + *plan.abortAt) status = WS::Aborted;
    // When stopHangs is set the status stays at Stopping however much time passes, until a new
    // Start.
    if (status == WS::Stopping && !plan.stopHangs && now >= stopAt) status = WS::Stopped;
    return status;
  }
};

// The watcher object handed to the program. Its methods work on the shared state in st and take
// their results and delays from plan.
struct fakeWatcher : fake {
  explicit fakeWatcher(std::shared_ptr<worldState> w)
      : fake(std::string(advNamespace) + "BluetoothLEAdvertisementWatcher"), world(std::move(w)) {
    // The plan is copied here, so a later change to the world's plan affects only watchers made
    // after it.
    plan = world->watcher;
    implement(iid::IBluetoothLEAdvertisementWatcher, table);
  }
  ~fakeWatcher() override {
    std::lock_guard lk(st->mu);
    // Both kinds of subscription must be removed before the last reference goes; what is left over
    // is reported to the world as misuse.
    if (!st->handlers.empty()) world->misuse("watcher released with a Received subscription");
    if (!st->stoppedHandlers.empty()) world->misuse("watcher released with a Stopped subscription");
  }
  static fakeWatcher& of(void* self) { return fake::self<fakeWatcher>(self); }

  static HRESULT TAVO_STDCALL getStatus(void* self, int32_t* out) {
    auto& w = of(self);
    std::lock_guard lk(w.st->mu);
    // Counts from the latest start and tests the raw status, so a watcher that was never started
    // does not fail, while one that was stopped after its start still can.
    if (w.plan.statusFailsAt && w.st->status != WS::Created && clock().now() >= w.st->started + *w.plan.statusFailsAt)
      return hresult::fail;
    *out = w.st->current(w.plan);
    return 0;
  }
  static HRESULT TAVO_STDCALL getMode(void* self, int32_t* out) {
    auto& w = of(self);
    std::lock_guard lk(w.st->mu);
    *out = w.st->mode;
    return 0;
  }
  static HRESULT TAVO_STDCALL putMode(void* self, int32_t mode) {
    auto& w = of(self);
    // A negative HRESULT is a failure, and it leaves the mode as it was.
    if (w.plan.scanningModeResult < 0) return w.plan.scanningModeResult;
    std::lock_guard lk(w.st->mu);
    // Takes effect on a running watcher too, because each delivery reads the mode anew.
    w.st->mode = mode;
    return 0;
  }
  // Windows asks the handler for the instance interface of the event; a refusal ends here.
  static HRESULT add(fakeWatcher& w, std::vector<std::pair<int64_t, comRef>> watcherState::*list, void* handler,
                     const guid& wanted, int64_t* token) {
    if (!handler || !token) return hresult::pointer;
    // The query runs the handler's own code, so it is made before any lock is taken.
    Result<comRef> h = com(handler).query(wanted);
    if (!h) return hresult::noInterface;
    // add and remove both take the world's lock before the watcher's. Keep that order, since two
    // threads taking them in opposite orders could deadlock.
    std::lock_guard wl(w.world->mu);
    std::lock_guard lk(w.st->mu);
    *token = ++w.world->nextToken;
    // Counts Received and Stopped subscriptions together; remove takes one off only when it finds
    // the token.
    ++w.world->subscriptions;
    (w.st.get()->*list).emplace_back(*token, std::move(*h));
    return 0;
  }
  static HRESULT remove(fakeWatcher& w, std::vector<std::pair<int64_t, comRef>> watcherState::*list, int64_t token) {
    // Declared outside the locked block so that it outlives the guards. Releasing a handler can
    // run its destructor, and a call from there back into the watcher would block on a mutex this
    // thread still held.
    comRef gone;
    {
      std::lock_guard wl(w.world->mu);
      std::lock_guard lk(w.st->mu);
      auto& handlers = w.st.get()->*list;
      for (auto it = handlers.begin(); it != handlers.end(); ++it) {
        // An unknown token, or one already removed, matches nothing, and the call still returns
        // success.
        if (it->first != token) continue;
        gone = std::move(it->second);
        handlers.erase(it);
        --w.world->subscriptions;
        break;
      }
    }
    return 0;  // gone is released here, outside the locks
  }
  static HRESULT TAVO_STDCALL addReceived(void* self, void* handler, int64_t* token) {
    auto& w = of(self);
    // To play a refusal, the handler is asked for the interface of the event arguments, which a
    // handler does not normally implement, so add fails through its usual query.
    return add(w, &watcherState::handlers, handler,
               w.plan.refuseHandler ? iid::IBluetoothLEAdvertisementReceivedEventArgs : eventIIDs().watcherReceivedIID,
               token);
  }
  static HRESULT TAVO_STDCALL removeReceived(void* self, int64_t token) {
    return remove(of(self), &watcherState::handlers, token);
  }
  static HRESULT TAVO_STDCALL addStopped(void* self, void* handler, int64_t* token) {
    auto& w = of(self);
    return add(w, &watcherState::stoppedHandlers, handler,
               w.plan.refuseStoppedHandler ? iid::IBluetoothLEAdvertisementWatcherStoppedEventArgs
                                           : eventIIDs().watcherStoppedIID,
               token);
  }
  static HRESULT TAVO_STDCALL removeStopped(void* self, int64_t token) {
    return remove(of(self), &watcherState::stoppedHandlers, token);
  }
  // Stopped, to every subscriber at time t, with this BluetoothError.
  static void raiseStopped(const std::shared_ptr<watcherState>& st, TimePoint t, int32_t error) {
    // The weak reference lets a pending event outlast the watcher without keeping its state alive.
    // Handlers are collected at time t, so one added after the scheduling is still called and one
    // removed before t is not.
    platformAt(t, [weak = std::weak_ptr<watcherState>(st), error] {
      std::shared_ptr<watcherState> s = weak.lock();
      if (!s) return;
      std::vector<comRef> handlers;
      {
        std::lock_guard lk(s->mu);
        // References are copied under the lock and invoked after it is released, so that a handler
        // can call back into the watcher, for instance to unsubscribe.
        for (auto& [token, h] : s->stoppedHandlers) handlers.push_back(h.share());
      }
      if (handlers.empty()) return;
      comRef args((new fakeStoppedArgs(error))->face(iid::IBluetoothLEAdvertisementWatcherStoppedEventArgs));
      for (const comRef& h : handlers) invokeHandler(h, args.get());
    });
  }
  static HRESULT TAVO_STDCALL start(void* self) {
    auto& w = of(self);
    if (w.plan.startResult < 0) return w.plan.startResult;
    {
      std::lock_guard lk(w.st->mu);
      // Starting a running watcher succeeds without scheduling its adverts a second time. Asking
      // current first means that a watcher whose abort time has passed counts as Aborted and can
      // be started again.
      if (w.st->current(w.plan) == WS::Started) return 0;
      w.st->status = WS::Started;
      w.st->started = clock().now();
    }
    w.world->note("watcher Start");
    // Without abortError the abort raises no event and shows only in the status.
    if (w.plan.abortAt && w.plan.abortError) raiseStopped(w.st, w.st->started + *w.plan.abortAt, *w.plan.abortError);
    // These events leave the status alone, so a program can get Stopped while get_Status still
    // says Started.
    for (const auto& [after, error] : w.plan.stoppedEvents) raiseStopped(w.st, w.st->started + after, error);
    // Two origins are in use: a.at counts from this start, a.inRangeFrom from the making of the
    // world. For a world made at 0 and a start at 2 s, at = 100 ms and inRangeFrom = 3 s put the
    // first try at 2.1 s, and tries before 3 s deliver nothing.
    for (const advert& a : w.plan.adverts)
      schedule(w.world, w.st, w.plan, a, w.st->started + a.at, w.world->madeAt + a.inRangeFrom);
    return 0;
  }
  static HRESULT TAVO_STDCALL stop(void* self) {
    auto& w = of(self);
    if (w.plan.stopResult < 0) return w.plan.stopResult;
    std::lock_guard lk(w.st->mu);
    if (w.st->current(w.plan) == WS::Started) {
      w.st->status = WS::Stopping;
      w.st->stopAt = clock().now() + w.plan.stopDelay;
      // The event is set for the same moment at which current turns Stopping into Stopped. A
      // hanging stop gets neither.
      if (!w.plan.stopHangs) raiseStopped(w.st, w.st->stopAt, abi::BluetoothError::Success);
    } else if (w.st->status == WS::Created) {
      // A watcher that never ran stops at once and raises no event. In the remaining states stop
      // changes nothing and returns success.
      w.st->status = WS::Stopped;
    }
    return 0;
  }

  // Whether a scanner at this address is silent: out of range after losing its link, or held
  // connected by Windows.
  static bool silent(worldState& w, uint64_t address) {
    std::lock_guard lk(w.mu);
    // An address that belongs to no device in the world is not silent, so an advert can stand on
    // its own.
    return std::ranges::any_of(w.devices,
                               [&](const auto& p) { return p->plan.address == address && !advertising(*p); });
  }
  // Windows keeps what its radio received while scanning, whichever program's watcher ran.
  static void received(worldState& w, uint64_t address) {
    std::lock_guard lk(w.mu);
    // Each address is kept once, however often it is heard, and only when freshBoot is set.
    if (w.freshBoot && std::ranges::find(w.seen, address) == w.seen.end()) w.seen.push_back(address);
  }

  // Delivers one advertisement (and its scan response) to every subscriber while the watcher
  // runs and the advertiser is in range; repeats at the advertiser's interval.
  static void schedule(const std::shared_ptr<worldState>& w, const std::shared_ptr<watcherState>& st,
                       const watcherPlan& plan, const advert& a, TimePoint t, TimePoint inRange) {
    // The plan and the advert are captured by value because the watcher that owns them may be gone
    // by time t. The two weak references tell whether there is still anyone to deliver to.
    platformAt(t, [world = std::weak_ptr<worldState>(w), weak = std::weak_ptr<watcherState>(st), plan, a, t, inRange] {
      std::shared_ptr<watcherState> s = weak.lock();
      std::shared_ptr<worldState> wl = world.lock();
      if (!s || !wl) return;
      // The range includes its start and excludes its end: an advert due exactly at inRange is
      // delivered, one due exactly at outOfRangeFrom is not.
      if (t < inRange || (a.outOfRangeFrom && t >= wl->madeAt + *a.outOfRangeFrom) || silent(*wl, a.address)) {
        // A missed advert still schedules the next, so a device that comes back is heard again at
        // its old rhythm. One with no interval is tried once and then dropped.
        if (a.every > Duration::zero()) schedule(wl, s, plan, a, t + a.every, inRange);
        return;
      }
      std::vector<comRef> handlers;
      bool active;
      {
        std::lock_guard lk(s->mu);
        // Returning without a new schedule ends the repeats when the watcher is no longer running;
        // the next start sets up its own.
        if (s->current(plan) != WS::Started) return;
        for (auto& [token, h] : s->handlers) handlers.push_back(h.share());
        active = s->mode == abi::BluetoothLEScanningMode::Active;
      }
      // Recorded even when nobody is subscribed, since it depends on the running scan and not on
      // the handlers.
      received(*wl, a.address);
      std::vector<report> reports;
      // A name carried in the scan response is left empty here, so a passive watcher never learns
      // it from this advert.
      reports.push_back({a.address, a.addressType, a.nameInScanResponse ? "" : a.name, a.rssi, a.uuids, a.addressFails,
                         a.noArgs2, false});
      // A scan response needs an active scan and something to carry, either the name or UUIDs of
      // its own. It repeats the address and signal strength but lists only its own UUIDs.
      if (active && (a.nameInScanResponse || !a.scanResponseUuids.empty()))
        reports.push_back({a.address, a.addressType, a.nameInScanResponse ? a.name : "", a.rssi, a.scanResponseUuids,
                           a.addressFails, a.noArgs2, true});
      // Every handler gets the advertisement before any of them gets the scan response.
      for (const report& r : reports) {
        comRef args((new fakeReceivedArgs(r))->face(iid::IBluetoothLEAdvertisementReceivedEventArgs));
        for (const comRef& h : handlers) invokeHandler(h, args.get());
      }
      // Counted from the planned time t rather than the current time, so delays do not add up:
      // from 100 ms, every 40 ms gives 140 and 180 ms.
      if (a.every > Duration::zero()) schedule(wl, s, plan, a, t + a.every, inRange);
    });
  }

  static inline const vtable<itf::IBluetoothLEAdvertisementWatcher> table{
      {slot::IBluetoothLEAdvertisementWatcher::get_Status, &getStatus},
      {slot::IBluetoothLEAdvertisementWatcher::get_ScanningMode, &getMode},
      {slot::IBluetoothLEAdvertisementWatcher::put_ScanningMode, &putMode},
      {slot::IBluetoothLEAdvertisementWatcher::Start, &start},
      {slot::IBluetoothLEAdvertisementWatcher::Stop, &stop},
      {slot::IBluetoothLEAdvertisementWatcher::add_Received, &addReceived},
      {slot::IBluetoothLEAdvertisementWatcher::remove_Received, &removeReceived},
      {slot::IBluetoothLEAdvertisementWatcher::add_Stopped, &addStopped},
      {slot::IBluetoothLEAdvertisementWatcher::remove_Stopped, &removeStopped}};

  std::shared_ptr<worldState> world;
  watcherPlan plan;
  std::shared_ptr<watcherState> st = std::make_shared<watcherState>();
};

}  // namespace

// Creates a watcher for the program, or returns the planned failure without writing to out. The
// result is read at each activation under the world's lock, which is released before the object is
// made. The caller gets the object as IInspectable and has to query it for the watcher interface.
HRESULT activateWatcher(const std::shared_ptr<worldState>& w, void** out) {
  HRESULT r;
  {
    std::lock_guard lk(w->mu);
    r = w->watcher.activateResult;
  }
  if (r < 0) return r;
  return handOut(new fakeWatcher(w), iid::IInspectable, out);
}

}  // namespace tavo::sim
