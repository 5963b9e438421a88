// The GATT side of a scanner: session, services, characteristics, notifications, and the TX
// writes carried to the simulated scanner module.

#include <algorithm>
#include <utility>
#include <optional>

#include "base/format.h"
#include "ota/frames.h"
#include "sim/ble/state.h"
#include "sim/rt/runtime.h"
#include "winrt/iid.h"

namespace tavo::sim {
namespace {

constexpr const char* gattNamespace = "Windows.Devices.Bluetooth.GenericAttributeProfile.";
std::string gattClass(const char* name) { return std::string(gattNamespace) + name; }

struct fakeValueChangedArgs : fake {
  fakeValueChangedArgs(std::vector<uint8_t> b, bool noValue, bufferPlan bp, frameFault f)
      : fake(gattClass("GattValueChangedEventArgs")),
        bytes(std::move(b)),
        nullValue(noValue),
        buffers(std::move(bp)),
        fault(f) {
    implement(iid::IGattValueChangedEventArgs, table);
  }
  static HRESULT TAVO_STDCALL getValue(void* self, void** out) {
    auto& a = fake::self<fakeValueChangedArgs>(self);
    *out = nullptr;
    bufferPlan plan = a.buffers;
    switch (a.fault.notify) {
      case notifyFault::valueFails: return a.fault.hresult;
      case notifyFault::nullValue: return 0;
      case notifyFault::lengthLies: plan.length = uint32_t(a.fault.value); break;
      case notifyFault::noByteAccess: plan.noByteAccess = true; break;
      default: break;
    }
    if (a.nullValue) return 0;
    // An empty notification is a buffer that reports length 0 (fakeBuffer wants at least a byte).
    if (a.bytes.empty() && !plan.length) plan.length = 0u;
    *out = fakeBuffer(a.bytes.empty() ? std::vector<uint8_t>{0} : a.bytes, plan).detach().p;
    return 0;
  }
  static HRESULT TAVO_STDCALL getTimestamp(void*, int64_t* out) {
    *out = clock().now().time_since_epoch().count() / 100;
    return 0;
  }
  static inline const vtable<itf::IGattValueChangedEventArgs> table{
      {slot::IGattValueChangedEventArgs::get_CharacteristicValue, &getValue},
      {slot::IGattValueChangedEventArgs::get_Timestamp, &getTimestamp}};
  std::vector<uint8_t> bytes;
  bool nullValue;
  bufferPlan buffers;
  frameFault fault;
};

// One notification of RX to every live subscriber of the current connection, if notifications
// are on and still flowing. What was sent on a connection since lost (`era`) never arrives.
void deliver(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p,
             const std::vector<uint8_t>& bytes, const frameFault& fault, int era) {
  std::vector<comRef> handlers;
  bool nullValue;
  bufferPlan buffers;
  bool dropped = false;
  {
    std::lock_guard lk(w->mu);
    nullValue = p->plan.nullNotifyValue;
    buffers = p->plan.notifyBuffer;
    if (!p->notifyEnabled || p->linkDown || p->losses != era) return;
    if (p->plan.notifyLimit && p->delivered >= *p->plan.notifyLimit) return;
    ++p->delivered;
    if (p->plan.dropAfterAnswers && p->delivered >= *p->plan.dropAfterAnswers)
      dropped = !std::exchange(p->linkDown, true);
    for (auto& weak : p->rx)
      if (auto c = weak.lock(); c && c->era >= p->liveFrom)
        for (auto& [token, h] : c->handlers) handlers.push_back(h.share());
  }
  if (!handlers.empty()) {
    comRef args((new fakeValueChangedArgs(bytes, nullValue, buffers, fault))->face(iid::IGattValueChangedEventArgs));
    for (const comRef& h : handlers) invokeHandler(h, args.get());
  }
  if (dropped) {
    raiseEvent(w, &peripheral::statusChanged, p);
    raiseSessionStatus(w, p, abi::GattSessionStatus::Closed);
  }
}

void deliverAt(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, TimePoint t,
               std::vector<uint8_t> bytes, frameFault fault = {}) {
  int era;
  {
    std::lock_guard lk(w->mu);
    era = p->losses;
  }
  platformAt(t, [weak = std::weak_ptr<worldState>(w), p, bytes = std::move(bytes), fault, era] {
    if (auto world = weak.lock()) deliver(world, p, bytes, fault, era);
  });
}

// The operation a write hands back: its bare GattCommunicationStatus (IGattCharacteristic), or a
// GattWriteResult with the ATT error byte of a refusal (IGattCharacteristic3).
comRef writeOp(asyncPlan plan, int32_t status, std::optional<uint8_t> protocolError, bool withResult) {
  if (!withResult) return fakeAsync32(plan, status);
  if (status == abi::GattCommunicationStatus::Success) protocolError.reset();
  return fakeAsync(plan, fakeWriteResult({.status = status, .protocolError = protocolError}));
}

// The operation a faulty write hands back (none: the write goes to the module as usual).
std::optional<comRef> faultyWrite(const frameFault& f, asyncPlan plan, int32_t status, HRESULT& call, bool withResult) {
  switch (f.write) {
    case writeFault::none: return std::nullopt;
    case writeFault::callFails: call = f.hresult; return comRef();
    case writeFault::noOperation: return comRef();
    case writeFault::asyncError:
      plan.status = abi::AsyncStatus::Error;
      plan.errorCode = f.hresult;
      return writeOp(plan, 0, {}, withResult);
    case writeFault::oddStatus: plan.status = int32_t(f.value); return writeOp(plan, 0, {}, withResult);
    case writeFault::hangs: plan.delay = neverCompletes; return writeOp(plan, 0, {}, withResult);
    case writeFault::gattStatus: return writeOp(plan, int32_t(f.value), f.protocolError, withResult);
    case writeFault::noAsyncInfo: plan.noAsyncInfo = true; return writeOp(plan, status, {}, withResult);
    case writeFault::statusFails: plan.statusResult = f.hresult; return writeOp(plan, status, {}, withResult);
    case writeFault::resultsFail: plan.resultsResult = f.hresult; return writeOp(plan, status, {}, withResult);
    case writeFault::lost: return writeOp(plan, status, {}, withResult);
  }
  return std::nullopt;
}

struct fakeCharacteristic : fake {
  fakeCharacteristic(std::shared_ptr<worldState> w, std::shared_ptr<peripheral> p, const characteristicLayout& desc,
                     bool staleHandle = false)
      : fake(gattClass("GattCharacteristic")), world(std::move(w)), dev(std::move(p)), stale(staleHandle) {
    st->uuid = desc.uuid;
    st->properties = desc.properties;
    implement(iid::IGattCharacteristic, table);
    if (!dev->plan.noCharacteristic3) implement(iid::IGattCharacteristic3, table3);
    ownedBy(dev->plan.address);
    std::lock_guard lk(world->mu);
    st->era = dev->losses;
    if (desc.uuid == otaRXUUID) {
      std::erase_if(dev->rx, [](auto& weak) { return weak.expired(); });
      dev->rx.push_back(st);
    }
  }
  ~fakeCharacteristic() override {
    std::vector<std::pair<int64_t, comRef>> left;
    {
      std::lock_guard lk(world->mu);
      left = std::move(st->handlers);
      st->handlers.clear();
      if (!left.empty()) {
        world->subscriptions -= int(left.size());
        world->errors.push_back("characteristic released with a ValueChanged subscription");
      }
    }
  }
  static fakeCharacteristic& of(void* self) { return fake::self<fakeCharacteristic>(self); }

  static HRESULT TAVO_STDCALL getProperties(void* self, uint32_t* out) {
    *out = of(self).st->properties;
    return 0;
  }
  static HRESULT TAVO_STDCALL getUuid(void* self, guid* out) {
    *out = of(self).st->uuid;
    return 0;
  }
  static HRESULT write(void* self, void* buffer, int32_t option, void** op, bool withResult) {
    auto& c = of(self);
    *op = nullptr;
    std::optional<bufferContents> data = inspectBuffer(com(buffer));
    if (!data) return hresult::invalidArg;
    // A write to a handle the module no longer has (or to another characteristic) reaches nothing,
    // though Windows reports it written.
    if (c.st->uuid != otaTXUUID || c.stale) {
      *op = writeOp({}, abi::GattCommunicationStatus::Success, {}, withResult).detach().p;
      return 0;
    }
    if (option != abi::GattWriteOption::WriteWithoutResponse) c.world->misuse("TX written with response");
    int32_t status;
    asyncPlan plan;
    Duration latency;
    frameFault fault;
    {
      std::lock_guard lk(c.world->mu);
      status = successive(c.dev->plan.writeStatus, c.dev->writes);
      plan = c.dev->plan.write;
      latency = c.dev->plan.latency;
      if (data->bytes.size() + 3 > c.dev->pdu) {
        c.world->errors.push_back(fmt("write of %d bytes exceeds ATT MTU %d", data->bytes.size(), c.dev->pdu));
        status = abi::GattCommunicationStatus::ProtocolError;
      }
      ++c.dev->writes;
      if (c.dev->firstWrite == TimePoint{}) c.dev->firstWrite = clock().now();
      c.dev->lastWrite = clock().now();
      for (auto& [after, mtu] : c.dev->plan.pduChanges)
        if (after == c.dev->writes) c.dev->pdu = mtu;
      const int nth = data->bytes.empty() ? 0 : c.dev->writesOf[data->bytes[0]]++;
      for (const frameFault& f : c.dev->plan.frameFaults) {
        if (f.command && (data->bytes.empty() || *f.command != data->bytes[0])) continue;
        if (f.nth && *f.nth != nth) continue;
        fault = f;
        break;
      }
    }
    HRESULT call = 0;
    if (std::optional<comRef> faulty = faultyWrite(fault, plan, status, call, withResult)) {
      *op = faulty->detach().p;
      return call;
    }
    bool down;
    {
      std::lock_guard lk(c.world->mu);
      down = c.dev->linkDown || c.st->era < c.dev->liveFrom;  // a characteristic of a lost connection is dead
    }
    // Without a link a write without response is still queued and completes; it reaches nothing.
    if (down) {
      *op = writeOp(plan, status, {}, withResult).detach().p;
      return 0;
    }
    if (status == abi::GattCommunicationStatus::Success && plan.delay != neverCompletes && !data->bytes.empty() &&
        data->bytes[0] == opReboot && c.dev->plan.rebootDrop != neverCompletes) {
      // The module restarts; Windows notices once the supervision time-out has passed.
      platformAt(clock().now() + plan.delay + c.dev->plan.rebootDrop,
                 [weak = std::weak_ptr<worldState>(c.world), dev = c.dev] {
                   if (auto world = weak.lock()) dropLink(world, dev);
                 });
    }
    if (status == abi::GattCommunicationStatus::Success && plan.delay != neverCompletes) {
      const TimePoint now = clock().now();
      bool events;
      TimePoint out;  // connection events: when the packet reaches the module
      Duration work{};
      {
        std::lock_guard lk(c.world->mu);
        events = c.dev->plan.connectionEvents && !c.dev->link.grid.empty();
        // Queued when the write completes; sent at the next connection event the radio has room for.
        out = sendAt(*c.world, *c.dev, now + plan.delay, data->bytes.size());
        if (!data->bytes.empty() && data->bytes[0] == opPageErase) work = c.dev->plan.eraseTime;
      }
      std::vector<Notification> answer = c.dev->module->onWrite(data->bytes);
      std::optional<linkLoss> loss;  // this answer is lost with the link
      if (!answer.empty()) {
        std::lock_guard lk(c.world->mu);
        const int n = ++c.dev->answers;
        if (auto it = std::ranges::find(c.dev->plan.losses, n - 1, &linkLoss::afterAnswers);
            it != c.dev->plan.losses.end())
          loss = *it;
      }
      for (Notification& n : answer) {
        TimePoint at = now + latency + n.delay;
        if (loss) {
          // The link goes when the answer would have left: the module did the work, the program never hears of it.
          {
            std::lock_guard lk(c.world->mu);
            if (events) at = packetTime(*c.dev, out + work + n.delay);
          }
          platformAt(at, [weak = std::weak_ptr<worldState>(c.world), dev = c.dev, l = *loss] {
            if (auto world = weak.lock()) loseLink(world, dev, l);
          });
          loss.reset();
          continue;
        }
        if (events) {
          std::lock_guard lk(c.world->mu);
          at = sendAt(*c.world, *c.dev, out + work + n.delay, n.bytes.size());
        }
        if (fault.notify == notifyFault::flood) {
          // With connection events the copies come in the answer's own event, after it.
          if (events) deliverAt(c.world, c.dev, at, n.bytes);
          for (int64_t i = 0; i < fault.value; ++i)
            deliverAt(c.world, c.dev, events ? at : at + fault.extraAfter, n.bytes);
          if (!events) deliverAt(c.world, c.dev, at, std::move(n.bytes));
          fault = {};
          continue;
        }
        deliverAt(c.world, c.dev, at, std::move(n.bytes), fault);
      }
    }
    *op = writeOp(plan, status, {}, withResult).detach().p;
    return 0;
  }
  static HRESULT TAVO_STDCALL writeValue(void* self, void* buffer, void** op) {
    return write(self, buffer, abi::GattWriteOption::WriteWithResponse, op, false);
  }
  static HRESULT TAVO_STDCALL writeValueWithOption(void* self, void* buffer, int32_t option, void** op) {
    return write(self, buffer, option, op, false);
  }
  static HRESULT TAVO_STDCALL writeValueWithResult(void* self, void* buffer, void** op) {
    return write(self, buffer, abi::GattWriteOption::WriteWithResponse, op, true);
  }
  static HRESULT TAVO_STDCALL writeValueWithResultAndOption(void* self, void* buffer, int32_t option, void** op) {
    return write(self, buffer, option, op, true);
  }
  static HRESULT TAVO_STDCALL writeCCCD(void* self, int32_t value, void** op) { return cccd(self, value, op, false); }
  static HRESULT TAVO_STDCALL writeCCCDWithResult(void* self, int32_t value, void** op) {
    return cccd(self, value, op, true);
  }
  static HRESULT cccd(void* self, int32_t value, void** op, bool withResult) {
    auto& c = of(self);
    int32_t status;
    std::optional<uint8_t> protocolError;
    asyncPlan plan;
    int unsolicited;
    {
      std::lock_guard lk(c.world->mu);
      status = successive(c.dev->plan.cccdStatus, c.dev->cccdCalls++);
      protocolError = c.dev->plan.cccdProtocolError;
      plan = c.dev->plan.cccd;
      unsolicited = c.dev->plan.unsolicited;
      if (c.st->uuid != otaRXUUID) status = abi::GattCommunicationStatus::ProtocolError;
      if (c.dev->lost || c.st->era < c.dev->liveFrom) status = abi::GattCommunicationStatus::Unreachable;
      if (status == abi::GattCommunicationStatus::Success && plan.delay != neverCompletes)
        c.dev->notifyEnabled = value == abi::GattClientCharacteristicConfigurationDescriptorValue::Notify;
    }
    c.world->note(fmt("CCCD %d", value));
    if (status == abi::GattCommunicationStatus::Success && plan.delay != neverCompletes) {
      TimePoint at = clock().now() + plan.delay + 1ms;
      {
        std::lock_guard lk(c.world->mu);
        at = packetTime(*c.dev, at);
      }
      for (int i = 0; i < unsolicited; ++i) deliverAt(c.world, c.dev, at, {0xEE, uint8_t(i)});
    }
    *op = writeOp(plan, status, protocolError, withResult).detach().p;
    return 0;
  }
  static HRESULT TAVO_STDCALL addValueChanged(void* self, void* handler, int64_t* token) {
    auto& c = of(self);
    if (!handler || !token) return hresult::pointer;
    const guid wanted =
        c.dev->plan.refuseValueChangedHandler ? iid::IGattValueChangedEventArgs : eventIIDs().valueChangedIID;
    Result<comRef> h = com(handler).query(wanted);
    if (!h) return hresult::noInterface;
    std::lock_guard lk(c.world->mu);
    *token = ++c.world->nextToken;
    ++c.world->subscriptions;
    c.st->handlers.emplace_back(*token, std::move(*h));
    return 0;
  }
  static HRESULT TAVO_STDCALL removeValueChanged(void* self, int64_t token) {
    auto& c = of(self);
    if (c.dev->plan.hangs == teardownHang::unsubscribe) c.world->hangUntilReleased();
    comRef gone;
    {
      std::lock_guard lk(c.world->mu);
      for (auto it = c.st->handlers.begin(); it != c.st->handlers.end(); ++it) {
        if (it->first != token) continue;
        gone = std::move(it->second);
        c.st->handlers.erase(it);
        --c.world->subscriptions;
        break;
      }
      if (!gone)
        c.world->errors.push_back(fmt("a ValueChanged registration removed that is not registered (token %d)", token));
    }
    return 0;
  }

  static inline const vtable<itf::IGattCharacteristic> table{
      {slot::IGattCharacteristic::get_CharacteristicProperties, &getProperties},
      {slot::IGattCharacteristic::get_Uuid, &getUuid},
      {slot::IGattCharacteristic::WriteValueAsync, &writeValue},
      {slot::IGattCharacteristic::WriteValueWithOptionAsync, &writeValueWithOption},
      {slot::IGattCharacteristic::WriteClientCharacteristicConfigurationDescriptorAsync, &writeCCCD},
      {slot::IGattCharacteristic::add_ValueChanged, &addValueChanged},
      {slot::IGattCharacteristic::remove_ValueChanged, &removeValueChanged}};
  static inline const vtable<itf::IGattCharacteristic3> table3{
      {slot::IGattCharacteristic3::WriteValueWithResultAsync, &writeValueWithResult},
      {slot::IGattCharacteristic3::WriteValueWithResultAndOptionAsync, &writeValueWithResultAndOption},
      {slot::IGattCharacteristic3::WriteClientCharacteristicConfigurationDescriptorWithResultAsync,
       &writeCCCDWithResult}};

  std::shared_ptr<worldState> world;
  std::shared_ptr<peripheral> dev;
  bool stale;
  std::shared_ptr<charState> st = std::make_shared<charState>();
};

// GattDeviceServicesResult and GattCharacteristicsResult share their layout.
struct fakeGattResult : fake {
  fakeGattResult(const char* cls, const guid& itf, int32_t s, comRef list)
      : fake(gattClass(cls)), status(s), items(std::move(list)) {
    if (itf == iid::IGattCharacteristicsResult) implement(itf, characteristicsTable);
    else implement(itf, servicesTable);
  }
  static HRESULT TAVO_STDCALL getStatus(void* self, int32_t* out) {
    *out = fake::self<fakeGattResult>(self).status;
    return 0;
  }
  static HRESULT TAVO_STDCALL getProtocolError(void*, void** out) {
    *out = nullptr;
    return 0;
  }
  static HRESULT TAVO_STDCALL getItems(void* self, void** out) {
    *out = fake::self<fakeGattResult>(self).items.share().detach().p;
    return 0;
  }
  static inline const vtable<itf::IGattDeviceServicesResult> servicesTable{
      {slot::IGattDeviceServicesResult::get_Status, &getStatus},
      {slot::IGattDeviceServicesResult::get_ProtocolError, &getProtocolError},
      {slot::IGattDeviceServicesResult::get_Services, &getItems}};
  static inline const vtable<itf::IGattCharacteristicsResult> characteristicsTable{
      {slot::IGattCharacteristicsResult::get_Status, &getStatus},
      {slot::IGattCharacteristicsResult::get_ProtocolError, &getProtocolError},
      {slot::IGattCharacteristicsResult::get_Characteristics, &getItems}};
  int32_t status;
  comRef items;
};

struct fakeService : fake {
  fakeService(std::shared_ptr<worldState> w, std::shared_ptr<peripheral> p, serviceLayout s)
      : fake(gattClass("GattDeviceService")), world(std::move(w)), dev(std::move(p)), desc(std::move(s)) {
    implement(iid::IGattDeviceService, table);
    if (!dev->plan.noService3) implement(iid::IGattDeviceService3, table3);
    implementClosable();
    ownedBy(dev->plan.address);
    std::lock_guard lk(world->mu);
    era = dev->losses;
  }
  static fakeService& of(void* self) { return fake::self<fakeService>(self); }
  static HRESULT TAVO_STDCALL getUuid(void* self, guid* out) {
    if (of(self).dev->plan.serviceUuidResult < 0) return of(self).dev->plan.serviceUuidResult;
    *out = of(self).desc.uuid;
    return 0;
  }
  static HRESULT characteristics(void* self, int32_t mode, void** op) {
    auto& s = of(self);
    int32_t status;
    asyncPlan plan;
    bool stale;
    {
      std::lock_guard lk(s.world->mu);
      status = successive(s.dev->plan.characteristicsStatus, s.dev->characteristicsCalls++);
      plan = s.dev->plan.characteristics;
      // Windows' cache still holds the handles of the module's previous firmware.
      stale = mode == abi::BluetoothCacheMode::Cached && s.dev->plan.staleCache;
      if (s.dev->lost || s.era < s.dev->liveFrom) status = abi::GattCommunicationStatus::Unreachable;
    }
    s.world->note(mode == abi::BluetoothCacheMode::Uncached ? "GetCharacteristicsAsync Uncached"
                                                            : "GetCharacteristicsAsync Cached");
    std::vector<comRef> items;
    if (status == abi::GattCommunicationStatus::Success)
      for (const characteristicLayout& c : s.desc.characteristics)
        items.push_back(comRef((new fakeCharacteristic(s.world, s.dev, c, stale))->face(iid::IGattCharacteristic)));
    comRef result((new fakeGattResult("GattCharacteristicsResult", iid::IGattCharacteristicsResult, status,
                                      fakeVectorView(std::move(items), s.dev->plan.characteristicsVector)))
                      ->face(iid::IGattCharacteristicsResult));
    *op = fakeAsync(plan, std::move(result)).detach().p;
    return 0;
  }
  static HRESULT TAVO_STDCALL getCharacteristics(void* self, void** op) {
    return characteristics(self, abi::BluetoothCacheMode::Cached, op);
  }
  static HRESULT TAVO_STDCALL getCharacteristicsWithMode(void* self, int32_t mode, void** op) {
    return characteristics(self, mode, op);
  }
  void onClose() override {
    if (dev->plan.hangs == teardownHang::serviceClose) world->hangUntilReleased();
    world->note("GattDeviceService Close");
  }

  static inline const vtable<itf::IGattDeviceService> table{{slot::IGattDeviceService::get_Uuid, &getUuid}};
  static inline const vtable<itf::IGattDeviceService3> table3{
      {slot::IGattDeviceService3::GetCharacteristicsAsync, &getCharacteristics},
      {slot::IGattDeviceService3::GetCharacteristicsWithCacheModeAsync, &getCharacteristicsWithMode}};

  std::shared_ptr<worldState> world;
  std::shared_ptr<peripheral> dev;
  serviceLayout desc;
  int era = 0;  // the peripheral's losses when it was made
};

struct fakeSession : fake {
  fakeSession(std::shared_ptr<worldState> w, std::shared_ptr<peripheral> p)
      : fake(gattClass("GattSession")), world(std::move(w)), dev(std::move(p)) {
    implement(iid::IGattSession, table);
    implementClosable();
    ownedBy(dev->plan.address);
  }
  static fakeSession& of(void* self) { return fake::self<fakeSession>(self); }
  static HRESULT TAVO_STDCALL getDeviceId(void* self, void** out) {
    *out = makeDeviceId(of(self).dev).detach().p;
    return 0;
  }
  static HRESULT TAVO_STDCALL getCanMaintain(void* self, uint8_t* out) {
    if (of(self).dev->plan.canMaintainResult < 0) return of(self).dev->plan.canMaintainResult;
    *out = of(self).dev->plan.canMaintainConnection;
    return 0;
  }
  // Windows keeps (and, once the scanner is back after a loss, makes again) the connection of a
  // session that maintains it; off, it lets a connection it made by itself go.
  static HRESULT TAVO_STDCALL putMaintain(void* self, uint8_t on) {
    auto& s = of(self);
    if (!on && s.dev->plan.hangs == teardownHang::maintainOff) s.world->hangUntilReleased();
    if (on && s.dev->plan.maintainResult < 0) return s.dev->plan.maintainResult;
    s.world->note(fmt("MaintainConnection %t", on != 0));
    {
      std::lock_guard lk(s.world->mu);
      s.life->maintain = on != 0;
    }
    if (!on) letGo(s.world, s.dev, s.life);
    return 0;
  }
  static HRESULT TAVO_STDCALL getMaintain(void* self, uint8_t* out) {
    auto& s = of(self);
    std::lock_guard lk(s.world->mu);
    *out = s.life->maintain;
    return 0;
  }
  static HRESULT TAVO_STDCALL getMaxPdu(void* self, uint16_t* out) {
    auto& s = of(self);
    mtuRead read;
    {
      std::lock_guard lk(s.world->mu);
      read.mtu = s.dev->pdu;
      if (!s.dev->plan.mtuReads.empty()) read = successive(s.dev->plan.mtuReads, s.dev->mtuReads);
      ++s.dev->mtuReads;
    }
    if (read.hang == neverCompletes) s.world->hangUntilReleased();
    else if (read.hang > Duration{}) clock().sleepFor(read.hang);
    if (read.fails < 0) return read.fails;
    *out = read.mtu;
    return 0;
  }
  // Closed once its link went down, and for good once that link was lost; a session that came up
  // while its scanner was away never connects.
  static HRESULT TAVO_STDCALL getSessionStatus(void* self, int32_t* out) {
    auto& s = of(self);
    std::lock_guard lk(s.world->mu);
    const bool active = s.life->connected && s.life->era >= s.dev->liveFrom && !s.dev->linkDown;
    *out = active ? abi::GattSessionStatus::Active : abi::GattSessionStatus::Closed;
    return 0;
  }
  static HRESULT TAVO_STDCALL addPduChanged(void* self, void* handler, int64_t* token) {
    auto& s = of(self);
    return subscribe(s.world, s.dev->pduChanged, com(handler), pduHandlerIID(), s.share(iid::IGattSession), token);
  }
  static HRESULT TAVO_STDCALL removePduChanged(void* self, int64_t token) {
    unsubscribe(of(self).world, of(self).dev->pduChanged, token);
    return 0;
  }
  // Raised with ConnectionStatusChanged when the link goes down or comes up; its arguments carry the
  // status the session changed to.
  static HRESULT TAVO_STDCALL addSessionChanged(void* self, void* handler, int64_t* token) {
    auto& s = of(self);
    const guid wanted = s.dev->plan.refuseSessionHandler ? iid::IGattSession : eventIIDs().sessionStatusIID;
    return subscribe(s.world, s.dev->sessionChanged, com(handler), wanted, s.share(iid::IGattSession), token);
  }
  static HRESULT TAVO_STDCALL removeSessionChanged(void* self, int64_t token) {
    unsubscribe(of(self).world, of(self).dev->sessionChanged, token);
    return 0;
  }
  // TypedEventHandler<GattSession, IInspectable>
  static const guid& pduHandlerIID() {
    static const guid id =
        eventIID(classSignature(gattClass("GattSession"), iid::IGattSession), "cinterface(IInspectable)");
    return id;
  }
  void onClose() override {
    if (dev->plan.hangs == teardownHang::sessionClose) world->hangUntilReleased();
    world->note("GattSession Close");
    {
      std::lock_guard lk(world->mu);
      for (const subscription& sub : dev->sessionChanged)
        if (sub.sender.raw() == face(iid::IGattSession).p)
          world->errors.push_back("GattSession closed with a SessionStatusChanged subscription");
      life->closed = true;
    }
    letGo(world, dev, life);
    freeLink();
  }
  ~fakeSession() override {
    {
      std::lock_guard lk(world->mu);
      life->closed = true;
    }
    letGo(world, dev, life);
    freeLink();
  }
  // One of the adapter's links, taken when the session comes up.
  void takeLink() {
    std::lock_guard lk(world->mu);
    if (world->maxLinks > 0 && world->links >= world->maxLinks) {
      dev->linkRefused = true;
      world->events.push_back("link refused: " + std::to_string(world->links) + " held");
      return;
    }
    dev->linkRefused = false;
    holdsLink = true;
    ++world->links;
  }
  void freeLink() {
    std::lock_guard lk(world->mu);
    if (!std::exchange(holdsLink, false)) return;
    if (dev->link.generation == generation) dev->link.open = false;  // a newer session's link stays open
    --world->links;
  }

  static inline const vtable<itf::IGattSession> table{
      {slot::IGattSession::get_DeviceId, &getDeviceId},
      {slot::IGattSession::get_CanMaintainConnection, &getCanMaintain},
      {slot::IGattSession::put_MaintainConnection, &putMaintain},
      {slot::IGattSession::get_MaintainConnection, &getMaintain},
      {slot::IGattSession::get_MaxPduSize, &getMaxPdu},
      {slot::IGattSession::get_SessionStatus, &getSessionStatus},
      {slot::IGattSession::add_MaxPduSizeChanged, &addPduChanged},
      {slot::IGattSession::remove_MaxPduSizeChanged, &removePduChanged},
      {slot::IGattSession::add_SessionStatusChanged, &addSessionChanged},
      {slot::IGattSession::remove_SessionStatusChanged, &removeSessionChanged}};

  std::shared_ptr<worldState> world;
  std::shared_ptr<peripheral> dev;
  std::shared_ptr<sessionLife> life = std::make_shared<sessionLife>();
  bool holdsLink = false;   // under world->mu
  uint64_t generation = 0;  // under world->mu: of the link it brought up
};

struct fakeSessionStatics : fake {
  explicit fakeSessionStatics(std::shared_ptr<worldState> w) : fake(gattClass("GattSession")), world(std::move(w)) {
    implement(iid::IGattSessionStatics, table);
  }
  static HRESULT TAVO_STDCALL fromDeviceId(void* self, void* id, void** op) {
    auto& s = fake::self<fakeSessionStatics>(self);
    std::shared_ptr<peripheral> p = peripheralOfId(id);
    comRef session;
    asyncPlan plan;
    if (p) plan = p->plan.session;
    if (p && !p->plan.noSession) {
      auto* made = new fakeSession(s.world, p);
      made->takeLink();
      session = comRef(made->face(iid::IGattSession));
      // The connection comes up with its session (after a loss only once the scanner is back).
      const bool completes = plan.delay != neverCompletes;
      const TimePoint up = completes ? clock().now() + plan.delay : kNever;
      const bool connects = completes && reconnect(s.world, p, up);
      if (connects) startLink(s.world, p, up);
      std::lock_guard lk(s.world->mu);
      made->life->era = p->losses;
      made->life->connected = connects;
      made->generation = connects ? p->link.generation : 0;
      std::erase_if(p->sessions, [](const auto& weak) { return weak.expired(); });
      p->sessions.push_back(made->life);
    }
    *op = fakeAsync(plan, std::move(session)).detach().p;
    return 0;
  }
  static inline const vtable<itf::IGattSessionStatics> table{
      {slot::IGattSessionStatics::FromDeviceIdAsync, &fromDeviceId}};
  std::shared_ptr<worldState> world;
};

// GattSessionStatusChangedEventArgs: the transition the event tells.
struct fakeSessionStatusArgs : fake {
  explicit fakeSessionStatusArgs(int32_t s) : fake(gattClass("GattSessionStatusChangedEventArgs")), status(s) {
    implement(iid::IGattSessionStatusChangedEventArgs, table);
  }
  static HRESULT TAVO_STDCALL getError(void*, int32_t* out) {
    *out = abi::BluetoothError::Success;
    return 0;
  }
  static HRESULT TAVO_STDCALL getStatus(void* self, int32_t* out) {
    *out = fake::self<fakeSessionStatusArgs>(self).status;
    return 0;
  }
  static inline const vtable<itf::IGattSessionStatusChangedEventArgs> table{
      {slot::IGattSessionStatusChangedEventArgs::get_Error, &getError},
      {slot::IGattSessionStatusChangedEventArgs::get_Status, &getStatus}};
  int32_t status;
};

}  // namespace

comRef makeSessionStatusArgs(int32_t status) {
  return comRef((new fakeSessionStatusArgs(status))->face(iid::IGattSessionStatusChangedEventArgs));
}

comRef makeServicesResult(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, int32_t status,
                          bool incomplete) {
  std::vector<comRef> items;
  if (status == abi::GattCommunicationStatus::Success)
    for (const serviceLayout& s : p->plan.serviceList) {
      if (incomplete && s.uuid == otaServiceUUID) continue;  // Windows had not discovered it yet
      const bool none = std::ranges::find(p->plan.nullServices, uint32_t(items.size())) != p->plan.nullServices.end();
      items.push_back(none ? comRef() : comRef((new fakeService(w, p, s))->face(iid::IGattDeviceService)));
    }
  return comRef((new fakeGattResult("GattDeviceServicesResult", iid::IGattDeviceServicesResult, status,
                                    fakeVectorView(std::move(items), p->plan.servicesVector)))
                    ->face(iid::IGattDeviceServicesResult));
}

HRESULT sessionStatics(const std::shared_ptr<worldState>& w, const guid& iid, void** out) {
  return handOut(new fakeSessionStatics(w), iid, out);
}

}  // namespace tavo::sim
