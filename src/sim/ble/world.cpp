#include "sim/ble/world.h"

#include "sim/ble/state.h"
#include "sim/rt/runtime.h"
#include "winrt/iid.h"

namespace tavo::sim {
namespace {

namespace P = abi::GattCharacteristicProperties;

constexpr const char* watcherClass = "Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher";
constexpr const char* deviceClass = "Windows.Devices.Bluetooth.BluetoothLEDevice";
constexpr const char* sessionClass = "Windows.Devices.Bluetooth.GenericAttributeProfile.GattSession";
constexpr const char* preferredClass = "Windows.Devices.Bluetooth.BluetoothLEPreferredConnectionParameters";
constexpr const char* adapterClass = "Windows.Devices.Bluetooth.BluetoothAdapter";

}  // namespace

std::vector<serviceLayout> scannerServices() {
  return {
      {G("00001800-0000-1000-8000-00805f9b34fb"), {{G("00002a00-0000-1000-8000-00805f9b34fb"), P::Read}}},
      {G("00001801-0000-1000-8000-00805f9b34fb"), {{G("00002a05-0000-1000-8000-00805f9b34fb"), P::Indicate}}},
      {G("0000180a-0000-1000-8000-00805f9b34fb"), {{G("00002a29-0000-1000-8000-00805f9b34fb"), P::Read}}},
      {otaServiceUUID, {{otaTXUUID, P::WriteWithoutResponse | P::Write}, {otaRXUUID, P::Notify | P::Read}}},
  };
}

bleWorld::bleWorld(bleScenario s) : st_(std::make_shared<worldState>()) {
  st_->watcher = std::move(s.watcher);
  st_->radio = s.radio;
  st_->windows11 = s.windows11;
  st_->maxLinks = s.maxLinks;
  st_->freshBoot = s.freshBoot;
  st_->madeAt = clock().now();
  for (gattPlan& g : s.devices) {
    auto p = std::make_shared<peripheral>();
    p->module = std::make_shared<scannerModule>(g.module);
    p->pdu = g.maxPduSize;
    p->plan = std::move(g);
    st_->devices.push_back(std::move(p));
  }
  std::weak_ptr<worldState> w = st_;
  registerClass(watcherClass, {nullptr, [w](void** out) {
                                 auto s = w.lock();
                                 return s ? activateWatcher(s, out) : hresult::classNotReg;
                               }});
  registerClass(deviceClass, {[w](const guid& iid, void** out) {
                                auto s = w.lock();
                                return s ? deviceStatics(s, iid, out) : hresult::classNotReg;
                              },
                              nullptr});
  registerClass(sessionClass, {[w](const guid& iid, void** out) {
                                 auto s = w.lock();
                                 return s ? sessionStatics(s, iid, out) : hresult::classNotReg;
                               },
                               nullptr});
  if (st_->radio.registered)
    registerClass(adapterClass, {[w](const guid& iid, void** out) {
                                   auto s = w.lock();
                                   return s ? adapterStatics(s, iid, out) : hresult::classNotReg;
                                 },
                                 nullptr});
  // Windows 10 does not know the class.
  if (st_->windows11)
    registerClass(preferredClass, {[](const guid& iid, void** out) { return preferredStatics(iid, out); }, nullptr});
}

bleWorld::~bleWorld() {
  st_->releaseHangs();
  unregisterClass(watcherClass);
  unregisterClass(deviceClass);
  unregisterClass(sessionClass);
  if (st_->windows11) unregisterClass(preferredClass);
  if (st_->radio.registered) unregisterClass(adapterClass);
}

void bleWorld::setRadioState(int32_t state) {
  std::lock_guard lk(st_->mu);
  st_->radio.state = state;
}

std::shared_ptr<peripheral> bleWorld::device(uint64_t address) {
  std::lock_guard lk(st_->mu);
  for (auto& p : st_->devices)
    if (address == 0 || p->plan.address == address) return p;
  return nullptr;
}

scannerModule& bleWorld::module(uint64_t address) { return *device(address)->module; }

scannerModule* bleWorld::findModule(uint64_t address) {
  auto p = device(address);
  return p ? p->module.get() : nullptr;
}

void bleWorld::setMaxPduSize(uint16_t mtu, uint64_t address) {
  auto p = device(address);
  std::lock_guard lk(st_->mu);
  p->pdu = mtu;
}

std::vector<std::string> bleWorld::events() {
  std::lock_guard lk(st_->mu);
  return st_->events;
}

std::vector<std::string> bleWorld::errors() {
  std::lock_guard lk(st_->mu);
  return st_->errors;
}

int bleWorld::liveSubscriptions() {
  std::lock_guard lk(st_->mu);
  return st_->subscriptions;
}

void bleWorld::releaseHangs() { st_->releaseHangs(); }

void bleWorld::readdress(uint64_t from, uint64_t to) {
  std::lock_guard lk(st_->mu);
  for (advert& a : st_->watcher.adverts)
    if (a.address == from) a.address = to;
  for (auto& p : st_->devices)
    if (p->plan.address == from) p->plan.address = to;
}

void bleWorld::answerSelector(std::function<HRESULT(uint8_t, HSTRING*)> selector) {
  std::lock_guard lk(st_->mu);
  st_->selector = std::move(selector);
}

eventGrid bleWorld::connectionEvents(uint64_t address) {
  auto p = device(address);
  std::lock_guard lk(st_->mu);
  return p->link.grid;
}

int bleWorld::writes(uint64_t address) {
  auto p = device(address);
  std::lock_guard lk(st_->mu);
  return p->writes;
}

std::pair<TimePoint, TimePoint> bleWorld::writeSpan(uint64_t address) {
  auto p = device(address);
  std::lock_guard lk(st_->mu);
  return {p->firstWrite, p->lastWrite};
}

Duration bleWorld::airTime(uint64_t address) {
  auto p = device(address);
  std::lock_guard lk(st_->mu);
  return p->air;
}

}  // namespace tavo::sim
