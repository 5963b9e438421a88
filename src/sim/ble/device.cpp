// BluetoothLEDevice: its statics (lookup by address, with or without the address type), the
// device object and its BluetoothDeviceId.

#include <algorithm>

#include "base/format.h"
#include "sim/ble/state.h"
#include "sim/rt/runtime.h"
#include "winrt/iid.h"

namespace tavo::sim {
namespace {

constexpr const char* deviceClass = "Windows.Devices.Bluetooth.BluetoothLEDevice";

// BluetoothDeviceId: the program only hands it on to GattSession.FromDeviceIdAsync, so it
// answers IInspectable alone.
struct fakeDeviceId : fake {
  explicit fakeDeviceId(std::shared_ptr<peripheral> p)
      : fake("Windows.Devices.Bluetooth.BluetoothDeviceId"), dev(std::move(p)) {
    implement(iid::IInspectable, unknownFaceTable);
    ownedBy(dev->plan.address);
  }
  static inline const vtable<itf::IInspectable> unknownFaceTable;
  std::shared_ptr<peripheral> dev;
};

struct fakeLEDevice : fake {
  fakeLEDevice(std::shared_ptr<worldState> w, std::shared_ptr<peripheral> p)
      : fake(deviceClass), world(std::move(w)), dev(std::move(p)) {
    implement(iid::IBluetoothLEDevice, table);
    if (!dev->plan.noDevice3) implement(iid::IBluetoothLEDevice3, table3);
    if (!dev->plan.noDevice4) implement(iid::IBluetoothLEDevice4, table4);
    if (world->windows11) implement(iid::IBluetoothLEDevice6, table6);
    implementClosable();
    ownedBy(dev->plan.address);
  }
  static fakeLEDevice& of(void* self) { return fake::self<fakeLEDevice>(self); }

  static HRESULT TAVO_STDCALL getDeviceId(void* self, HSTRING* out) {
    *out = makeHString(fmt("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-%s", macText(of(self).dev->plan.address)));
    return 0;
  }
  static HRESULT TAVO_STDCALL getName(void* self, HSTRING* out) {
    *out = makeHString(std::string_view(of(self).dev->plan.name));
    return 0;
  }
  static HRESULT TAVO_STDCALL getConnectionStatus(void* self, int32_t* out) {
    auto& d = of(self);
    if (d.dev->plan.connectionStatusResult < 0) return d.dev->plan.connectionStatusResult;
    std::lock_guard lk(d.world->mu);
    if (d.dev->statusReads++ == 0 && d.dev->plan.downAtFirstStatusRead && !d.dev->linkDown) {
      // It went down before anyone asked: its subscribers hear of it now, from Windows' side.
      d.dev->linkDown = true;
      platformAt(clock().now(), [w = std::weak_ptr<worldState>(d.world), p = d.dev] {
        if (auto world = w.lock()) raiseEvent(world, &peripheral::statusChanged, p);
      });
    }
    *out = d.dev->linkDown ? abi::BluetoothConnectionStatus::Disconnected : abi::BluetoothConnectionStatus::Connected;
    return 0;
  }
  static HRESULT TAVO_STDCALL getAddress(void* self, uint64_t* out) {
    *out = of(self).dev->plan.address;
    return 0;
  }
  static HRESULT services(void* self, int32_t mode, void** op) {
    auto& d = of(self);
    int32_t status;
    asyncPlan plan;
    bool incomplete;
    {
      std::lock_guard lk(d.world->mu);
      incomplete = d.dev->servicesCalls < d.dev->plan.incompleteServiceLists;
      status = successive(d.dev->plan.servicesStatus, d.dev->servicesCalls++);
      // Beyond the adapter's links, or lost and not connected again: Windows cannot reach it.
      if (d.dev->linkRefused || d.dev->lost) status = abi::GattCommunicationStatus::Unreachable;
      plan = d.dev->plan.services;
    }
    d.world->note(mode == abi::BluetoothCacheMode::Uncached ? "GetGattServicesAsync Uncached"
                                                            : "GetGattServicesAsync Cached");
    *op = fakeAsync(plan, makeServicesResult(d.world, d.dev, status, incomplete)).detach().p;
    return 0;
  }
  static HRESULT TAVO_STDCALL getServices(void* self, void** op) {
    return services(self, abi::BluetoothCacheMode::Cached, op);
  }
  static HRESULT TAVO_STDCALL getServicesWithMode(void* self, int32_t mode, void** op) {
    return services(self, mode, op);
  }
  static HRESULT TAVO_STDCALL getBluetoothDeviceId(void* self, void** out) {
    if (of(self).dev->plan.deviceIdResult < 0) return of(self).dev->plan.deviceIdResult;
    if (of(self).dev->plan.noDeviceId) {
      *out = nullptr;
      return 0;
    }
    return handOut(new fakeDeviceId(of(self).dev), iid::IInspectable, out);
  }
  // Raised whenever the link goes down or comes up again; the handler reads ConnectionStatus.
  static HRESULT TAVO_STDCALL addStatusChanged(void* self, void* handler, int64_t* token) {
    auto& d = of(self);
    // Refused: asked for an interface no handler has.
    const guid wanted = d.dev->plan.refuseStatusHandler ? iid::IBluetoothLEDevice : eventIIDs().leDeviceEventIID;
    return subscribe(d.world, d.dev->statusChanged, com(handler), wanted, d.share(iid::IBluetoothLEDevice), token);
  }
  static HRESULT TAVO_STDCALL removeStatusChanged(void* self, int64_t token) {
    unsubscribe(of(self).world, of(self).dev->statusChanged, token);
    return 0;
  }
  // Windows 11: what the link runs at now (zeros before it is up), and its PHY.
  static HRESULT TAVO_STDCALL getConnectionParameters(void* self, void** out) {
    auto& d = of(self);
    linkParameters now;
    {
      std::lock_guard lk(d.world->mu);
      if (!d.dev->link.grid.empty()) now = d.dev->link.grid.parametersAt(clock().now());
      else now.timeout = {};
    }
    *out = makeConnectionParameters(now).detach().p;
    return 0;
  }
  static HRESULT TAVO_STDCALL getConnectionPhy(void* self, void** out) {
    *out = makeConnectionPhy(of(self).dev->plan.phy).detach().p;
    return 0;
  }
  static HRESULT TAVO_STDCALL requestParameters(void* self, void* params, void** out) {
    return requestPreferred(of(self).world, of(self).dev, params, out);
  }
  static HRESULT TAVO_STDCALL addParametersChanged(void* self, void* handler, int64_t* token) {
    auto& d = of(self);
    return subscribe(d.world, d.dev->parametersChanged, com(handler), eventIIDs().leDeviceEventIID,
                     d.share(iid::IBluetoothLEDevice), token);
  }
  static HRESULT TAVO_STDCALL removeParametersChanged(void* self, int64_t token) {
    unsubscribe(of(self).world, of(self).dev->parametersChanged, token);
    return 0;
  }
  void onClose() override {
    if (dev->plan.hangs == teardownHang::deviceClose) world->hangUntilReleased();
    world->note("BluetoothLEDevice Close");
    std::lock_guard lk(world->mu);
    for (const subscription& s : dev->parametersChanged)
      if (s.sender.raw() == face(iid::IBluetoothLEDevice).p)
        world->errors.push_back("BluetoothLEDevice closed with a ConnectionParametersChanged subscription");
    for (const subscription& s : dev->statusChanged)
      if (s.sender.raw() == face(iid::IBluetoothLEDevice).p)
        world->errors.push_back("BluetoothLEDevice closed with a ConnectionStatusChanged subscription");
  }

  static std::string macText(uint64_t a) {
    return fmt("%02x:%02x:%02x:%02x:%02x:%02x", unsigned(a >> 40 & 0xFF), unsigned(a >> 32 & 0xFF),
               unsigned(a >> 24 & 0xFF), unsigned(a >> 16 & 0xFF), unsigned(a >> 8 & 0xFF), unsigned(a & 0xFF));
  }

  static inline const vtable<itf::IBluetoothLEDevice> table{
      {slot::IBluetoothLEDevice::get_DeviceId, &getDeviceId},
      {slot::IBluetoothLEDevice::get_Name, &getName},
      {slot::IBluetoothLEDevice::get_ConnectionStatus, &getConnectionStatus},
      {slot::IBluetoothLEDevice::get_BluetoothAddress, &getAddress},
      {slot::IBluetoothLEDevice::add_ConnectionStatusChanged, &addStatusChanged},
      {slot::IBluetoothLEDevice::remove_ConnectionStatusChanged, &removeStatusChanged}};
  static inline const vtable<itf::IBluetoothLEDevice3> table3{
      {slot::IBluetoothLEDevice3::GetGattServicesAsync, &getServices},
      {slot::IBluetoothLEDevice3::GetGattServicesWithCacheModeAsync, &getServicesWithMode}};
  static inline const vtable<itf::IBluetoothLEDevice4> table4{
      {slot::IBluetoothLEDevice4::get_BluetoothDeviceId, &getBluetoothDeviceId}};
  static inline const vtable<itf::IBluetoothLEDevice6> table6{
      {slot::IBluetoothLEDevice6::GetConnectionParameters, &getConnectionParameters},
      {slot::IBluetoothLEDevice6::GetConnectionPhy, &getConnectionPhy},
      {slot::IBluetoothLEDevice6::RequestPreferredConnectionParameters, &requestParameters},
      {slot::IBluetoothLEDevice6::add_ConnectionParametersChanged, &addParametersChanged},
      {slot::IBluetoothLEDevice6::remove_ConnectionParametersChanged, &removeParametersChanged}};

  std::shared_ptr<worldState> world;
  std::shared_ptr<peripheral> dev;
};

// The activation factory of BluetoothLEDevice: both statics interfaces.
struct fakeLEStatics : fake {
  explicit fakeLEStatics(std::shared_ptr<worldState> w) : fake(deviceClass), world(std::move(w)) {
    implement(iid::IBluetoothLEDeviceStatics, table);
    implement(iid::IBluetoothLEDeviceStatics2, table2);
  }
  static fakeLEStatics& of(void* self) { return fake::self<fakeLEStatics>(self); }

  static HRESULT lookup(void* self, uint64_t address, std::optional<int32_t> type, void** op) {
    auto& s = of(self);
    *op = nullptr;
    s.world->note(type ? fmt("FromBluetoothAddressAsync %012X type %d", address, *type)
                       : fmt("FromBluetoothAddressAsync %012X", address));
    std::shared_ptr<peripheral> p = s.world->find(address);
    callBlock block;
    if (p) {
      std::lock_guard lk(s.world->mu);
      const int n = p->lookups++;
      if (n < int(p->plan.lookupBlocks.size())) block = p->plan.lookupBlocks[size_t(n)];
    }
    // A stack that hangs inside the call, before any operation exists.
    if (block.hang == neverCompletes) s.world->hangUntilReleased();
    else if (block.hang > Duration{}) clock().sleepFor(block.hang);
    if (block.fails < 0) return block.fails;
    asyncPlan plan = p ? p->plan.lookup : asyncPlan{};
    comRef found;
    if (p && p->plan.present && (!type || *type == p->plan.addressType) && known(*s.world, address))
      found = comRef((new fakeLEDevice(s.world, p))->face(iid::IBluetoothLEDevice));
    *op = fakeAsync(plan, std::move(found)).detach().p;
    return 0;
  }
  // After the PC started Windows finds by its address only a device some scan has seen
  // advertising since (its cache of advertisements outlives a program, not the PC's start).
  static bool known(worldState& w, uint64_t address) {
    std::lock_guard lk(w.mu);
    return !w.freshBoot || std::ranges::find(w.seen, address) != w.seen.end();
  }
  static HRESULT TAVO_STDCALL fromAddress(void* self, uint64_t address, void** op) {
    return lookup(self, address, {}, op);
  }
  // The pairing selector belongs to the simulated PC, when the world has one.
  static HRESULT TAVO_STDCALL selector(void* self, uint8_t paired, HSTRING* out) {
    std::function<HRESULT(uint8_t, HSTRING*)> answer;
    {
      std::lock_guard lk(of(self).world->mu);
      answer = of(self).world->selector;
    }
    return answer ? answer(paired, out) : hresult::notImpl;
  }
  static HRESULT TAVO_STDCALL fromAddressWithType(void* self, uint64_t address, int32_t type, void** op) {
    return lookup(self, address, type, op);
  }
  static inline const vtable<itf::IBluetoothLEDeviceStatics> table{
      {slot::IBluetoothLEDeviceStatics::FromBluetoothAddressAsync, &fromAddress}};
  static inline const vtable<itf::IBluetoothLEDeviceStatics2> table2{
      {slot::IBluetoothLEDeviceStatics2::GetDeviceSelectorFromPairingState, &selector},
      {slot::IBluetoothLEDeviceStatics2::FromBluetoothAddressWithBluetoothAddressTypeAsync, &fromAddressWithType}};

  std::shared_ptr<worldState> world;
};

}  // namespace

HRESULT deviceStatics(const std::shared_ptr<worldState>& w, const guid& iid, void** out) {
  return handOut(new fakeLEStatics(w), iid, out);
}

comRef makeDeviceId(const std::shared_ptr<peripheral>& p) {
  return comRef((new fakeDeviceId(p))->face(iid::IInspectable));
}

std::shared_ptr<peripheral> peripheralOfId(void* id) {
  if (!id) return nullptr;
  auto* d = dynamic_cast<fakeDeviceId*>(fake::from(id));
  return d ? d->dev : nullptr;
}

}  // namespace tavo::sim
