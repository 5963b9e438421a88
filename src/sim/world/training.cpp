#include "sim/world/training.h"

#include <mutex>
#include <optional>

#include "base/format.h"
#include "sim/rt/fake.h"
#include "sim/rt/runtime.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"
#include "winrt/slots.h"

namespace tavo::sim {
namespace {

constexpr const char* leDeviceClass = "Windows.Devices.Bluetooth.BluetoothLEDevice";
constexpr const char* adapter = "00:1a:7d:da:71:13";

std::string classicID(const char* mac) { return std::string("Bluetooth#Bluetooth") + adapter + "-" + mac; }
std::string leID(const char* mac) { return std::string("BluetoothLE#BluetoothLE") + adapter + "-" + mac; }

pcScenario trainingPC() {
  pcScenario pc;
  pc.devices = {
      simDevice{.id = classicID("dc:2c:26:3e:41:07"), .name = "Logitech MX Keys", .transport = "Classic", .paired = true},
      simDevice{.id = classicID("64:03:7f:9a:12:c4"), .name = "Galaxy Buds2", .transport = "Classic", .paired = true},
      simDevice{.id = leID("e3:a1:b2:c3:d4:e5"), .name = "Mi Smart Band 7", .transport = "BLE", .paired = true},
      simDevice{.id = trainingScannerID,
                .name = trainingScannerName,
                .transport = "BLE",
                .nearby = true,
                .requests = {pairingRequest{.at = 300ms, .kind = 1}}},
  };
  // The scanner is the BLE link's peer: the program's own BluetoothLEDevice statics answer the
  // pairing selector as well (trainingWorld).
  pc.registerLEDeviceClass = false;
  return pc;
}

bleScenario trainingBLE() {
  bleScenario s;
  advert scanner{.at = 300ms, .every = 200ms, .address = trainingScannerAddress,
                 .addressType = abi::BluetoothAddressType::Random, .name = trainingScannerName,
                 .nameInScanResponse = true, .rssi = -58};
  scanner.scanResponseUuids = {otaServiceUUID};
  advert phone{.at = 500ms, .every = 400ms, .address = 0x5C3A1F2B4D6E,
               .addressType = abi::BluetoothAddressType::Random, .name = "", .rssi = -74};
  advert speaker{.at = 700ms, .every = 300ms, .address = 0x0CA6946E21F0, .name = "JBL Flip 5", .rssi = -66};
  advert band{.at = 900ms, .every = 500ms, .address = 0xE3A1B2C3D4E5,
              .addressType = abi::BluetoothAddressType::Random, .name = "Mi Smart Band 7", .rssi = -81};
  s.watcher.adverts = {scanner, phone, speaker, band};

  gattPlan g;
  g.address = trainingScannerAddress;
  g.addressType = abi::BluetoothAddressType::Random;
  g.name = trainingScannerName;
  g.lookup.delay = 300ms;
  g.session.delay = 200ms;
  g.services.delay = 600ms;
  g.characteristics.delay = 300ms;
  g.cccd.delay = 150ms;
  g.write.delay = 1ms;
  g.latency = 15ms;
  g.module.latency = 0ms;
  g.module.recordFrames = false;
  s.devices = {g};
  return s;
}

struct variant {
  const char* name;
  const char* about;
  void (*apply)(trainingScenario&);
};

const variant variants[] = {
    {"default", "Сканер доступен, модуль принимает обновление.", [](trainingScenario&) {}},
    // NVDS_TYPE, GET_STR_BASE and the erases of a small image are answered, then a few writes.
    {"stall", "Модуль перестаёт отвечать посреди записи Flash.",
     [](trainingScenario& s) { s.ble.devices.front().notifyLimit = 15; }},
    // The alarm comes 35 s after the last progress; the call returns later still. Five times
    // faster than real time, so that the operator does not wait a minute for it.
    {"hang", "Windows BLE зависает при подключении; срабатывает сторожевой таймер.",
     [](trainingScenario& s) {
       s.lookupHang = 60s;
       s.speed = 5;
     }},
};

// The BluetoothLEDevice statics of the combined world: the device lookups of the BLE world
// (optionally hanging first) and the pairing selector of the simulated PC.
struct links {
  std::mutex mu;
  bool alive = true;
  comRef lookup;   // the BLE world's IBluetoothLEDeviceStatics
  comRef lookup2;  // and its IBluetoothLEDeviceStatics2
  simPC* pc = nullptr;
  Duration hang{};
};

struct leStatics : fake {
  explicit leStatics(std::shared_ptr<links> l) : fake(leDeviceClass), l(std::move(l)) {
    implement(iid::IBluetoothLEDeviceStatics, table);
    implement(iid::IBluetoothLEDeviceStatics2, table2);
  }
  static leStatics& of(void* self) { return fake::self<leStatics>(self); }

  // The inner statics while the world lives (a reference of the caller's own).
  static std::optional<std::pair<com, Duration>> target(void* self, bool second) {
    auto& l = *of(self).l;
    std::lock_guard lk(l.mu);
    if (!l.alive) return std::nullopt;
    com c = second ? l.lookup2.get() : l.lookup.get();
    c.addRef();
    return std::pair{c, l.hang};
  }

  static HRESULT TAVO_STDCALL fromAddress(void* self, uint64_t address, void** op) {
    auto t = target(self, false);
    if (!t) return hresult::fail;
    if (t->second > Duration::zero()) clock().sleepFor(t->second);
    HRESULT r = vcall<HRESULT(uint64_t, void**)>(t->first.p, slot::IBluetoothLEDeviceStatics::FromBluetoothAddressAsync,
                                                 address, op);
    t->first.release();
    return r;
  }
  static HRESULT TAVO_STDCALL fromAddressWithType(void* self, uint64_t address, int32_t type, void** op) {
    auto t = target(self, true);
    if (!t) return hresult::fail;
    if (t->second > Duration::zero()) clock().sleepFor(t->second);
    HRESULT r = vcall<HRESULT(uint64_t, int32_t, void**)>(
        t->first.p, slot::IBluetoothLEDeviceStatics2::FromBluetoothAddressWithBluetoothAddressTypeAsync, address, type,
        op);
    t->first.release();
    return r;
  }
  static HRESULT TAVO_STDCALL selector(void* self, bool paired, HSTRING* out) {
    auto& l = *of(self).l;
    std::lock_guard lk(l.mu);
    if (!l.alive || !l.pc) return hresult::fail;
    return l.pc->leSelector(paired, out);
  }

  static inline const vtable<itf::IBluetoothLEDeviceStatics> table{
      {slot::IBluetoothLEDeviceStatics::FromBluetoothAddressAsync, &fromAddress}};
  static inline const vtable<itf::IBluetoothLEDeviceStatics2> table2{
      {slot::IBluetoothLEDeviceStatics2::GetDeviceSelectorFromPairingState, &selector},
      {slot::IBluetoothLEDeviceStatics2::FromBluetoothAddressWithBluetoothAddressTypeAsync, &fromAddressWithType}};

  std::shared_ptr<links> l;
};

}  // namespace

std::vector<std::string> trainingScenarioNames() {
  std::vector<std::string> out;
  for (const variant& v : variants) out.push_back(v.name);
  return out;
}

Result<trainingScenario> trainingScenarioNamed(std::string_view name) {
  if (name.empty()) name = "default";
  for (const variant& v : variants) {
    if (name != v.name) continue;
    trainingScenario s{.name = v.name, .about = v.about, .pc = trainingPC(), .ble = trainingBLE()};
    v.apply(s);
    return s;
  }
  return failf("неизвестный сценарий: %s", std::string(name));
}

struct trainingWorld::parts {
  parts(trainingScenario s, simClock& c) : sc(std::move(s)), clk(c) {}

  trainingScenario sc;
  simClock& clk;
  std::unique_ptr<bleWorld> ble;
  std::unique_ptr<simPC> pc;
  std::shared_ptr<links> le = std::make_shared<links>();

  // The pairing in the Windows settings, which the simulated operator makes after a listing.
  std::mutex mu;
  bool alive = true;
  int listingsSeen = 0;
  int unpairsSeen = 0;
  bool pairingDue = false;

  static void watch(const std::weak_ptr<parts>& w);
};

// Every quarter of a second: a new listing while the scanner is not paired schedules its pairing.
void trainingWorld::parts::watch(const std::weak_ptr<parts>& w) {
  auto p = w.lock();
  if (!p) return;
  std::lock_guard lk(p->mu);
  if (!p->alive) return;
  if (p->sc.pairsAfterListing != never) {
    const int listings = p->pc->count("FindAllAsync");
    const int unpairs = p->pc->count("UnpairAsync");
    if (unpairs != p->unpairsSeen) p->unpairsSeen = unpairs, p->pairingDue = false;
    if (listings != p->listingsSeen) {
      p->listingsSeen = listings;
      if (!p->pairingDue && !p->pc->paired(trainingScannerID)) {
        p->pairingDue = true;
        p->clk.after(p->sc.pairsAfterListing, [w, unpairs] {
          auto q = w.lock();
          if (!q) return;
          std::lock_guard lk2(q->mu);
          // Not after the program has removed the pairing meanwhile (SX0F).
          if (!q->alive || q->pc->count("UnpairAsync") != unpairs) return;
          q->pc->edit([](pcScenario& s) {
            for (simDevice& d : s.devices)
              if (d.id == trainingScannerID) d.paired = true;
          });
        });
      }
    }
  }
  p->clk.after(250ms, [w] { watch(w); });
}

trainingWorld::trainingWorld(trainingScenario s, simClock& clock)
    : p_(std::make_shared<parts>(std::move(s), clock)) {
  p_->ble = std::make_unique<bleWorld>(p_->sc.ble);
  pcScenario pc = p_->sc.pc;
  pc.registerLEDeviceClass = false;
  p_->pc = std::make_unique<simPC>(std::move(pc), clock);

  // The BLE world's statics stay behind ours, which replace its registration of the class.
  links& l = *p_->le;
  l.pc = p_->pc.get();
  l.hang = p_->sc.lookupHang;
  (void)withRT([&]() -> Status {
    if (auto f = factory(leDeviceClass, iid::IBluetoothLEDeviceStatics)) l.lookup = std::move(*f);
    if (auto f = factory(leDeviceClass, iid::IBluetoothLEDeviceStatics2)) l.lookup2 = std::move(*f);
    return ok();
  });
  std::weak_ptr<links> weak = p_->le;
  registerClass(leDeviceClass, {[weak](const guid& iid, void** out) -> HRESULT {
                                  auto le = weak.lock();
                                  if (!le) return hresult::classNotReg;
                                  if (!out) return hresult::pointer;
                                  auto* f = new leStatics(le);
                                  com c = f->face(iid);
                                  if (!c) {
                                    *out = nullptr;
                                    f->release();
                                    return hresult::noInterface;
                                  }
                                  *out = c.p;
                                  return hresult::ok;
                                },
                                nullptr});
  parts::watch(p_);
}

trainingWorld::~trainingWorld() {
  unregisterClass(leDeviceClass);
  {
    std::lock_guard lk(p_->le->mu);
    p_->le->alive = false;
    p_->le->pc = nullptr;
    p_->le->lookup = comRef();
    p_->le->lookup2 = comRef();
  }
  std::lock_guard lk(p_->mu);
  p_->alive = false;
  p_->pc.reset();
  p_->ble.reset();
}

simPC& trainingWorld::pc() { return *p_->pc; }
bleWorld& trainingWorld::ble() { return *p_->ble; }
const trainingScenario& trainingWorld::scenario() const { return p_->sc; }

}  // namespace tavo::sim
