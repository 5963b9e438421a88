#include "sim/world/world.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "ble/device.h"

namespace tavo::sim {
namespace {

constexpr const char* adapter = "00:1a:7d:da:71:13";

std::string classicID(const char* mac) { return std::string("Bluetooth#Bluetooth") + adapter + "-" + mac; }
std::string leID(const char* mac) { return std::string("BluetoothLE#BluetoothLE") + adapter + "-" + mac; }

pcScenario standardPC() {
  pcScenario pc;
  pc.devices = {
      simDevice{
          .id = classicID("dc:2c:26:3e:41:07"), .name = "Logitech MX Keys", .transport = "Classic", .paired = true},
      simDevice{.id = classicID("64:03:7f:9a:12:c4"), .name = "Galaxy Buds2", .transport = "Classic", .paired = true},
      simDevice{.id = leID("e3:a1:b2:c3:d4:e5"), .name = "Mi Smart Band 7", .transport = "BLE", .paired = true},
      simDevice{.id = scannerID,
                .name = scannerName,
                .transport = "BLE",
                .nearby = true,
                .requests = {pairingRequest{.at = 300ms, .kind = 1}}},
  };
  // The BLE world registers the BluetoothLEDevice class; the PC answers its pairing selector.
  pc.registerLEDeviceClass = false;
  return pc;
}

bleScenario standardBLE() {
  bleScenario s;
  advert scanner{.at = 300ms,
                 .every = 200ms,
                 .address = scannerAddress,
                 .addressType = abi::BluetoothAddressType::Random,
                 .name = scannerName,
                 .nameInScanResponse = true,
                 .rssi = -58};
  scanner.scanResponseUuids = {otaServiceUUID};
  advert phone{.at = 500ms,
               .every = 400ms,
               .address = 0x5C3A1F2B4D6E,
               .addressType = abi::BluetoothAddressType::Random,
               .name = "",
               .rssi = -74};
  advert speaker{.at = 700ms, .every = 300ms, .address = 0x0CA6946E21F0, .name = "JBL Flip 5", .rssi = -66};
  advert band{.at = 900ms,
              .every = 500ms,
              .address = 0xE3A1B2C3D4E5,
              .addressType = abi::BluetoothAddressType::Random,
              .name = "Mi Smart Band 7",
              .rssi = -81};
  s.watcher.adverts = {scanner, phone, speaker, band};

  gattPlan g;
  g.address = scannerAddress;
  g.addressType = abi::BluetoothAddressType::Random;
  g.name = scannerName;
  g.lookup.delay = 300ms;
  g.session.delay = 200ms;
  g.services.delay = 600ms;
  g.characteristics.delay = 300ms;
  g.cccd.delay = 150ms;
  g.write.delay = 1ms;
  g.latency = 15ms;
  g.module.latency = 0ms;
  g.module.recordFrames = false;
  g.module.keepFlash = false;  // a 64 MiB image must not cost the module 64 MiB
  s.devices = {g};
  return s;
}

}  // namespace

worldSetup standardWorld() { return worldSetup{.pc = standardPC(), .ble = standardBLE()}; }

gattPlan& scanner(worldSetup& w) { return w.ble.devices.front(); }

pairedDevice confirmedScanner() { return pairedDevice{.ID = scannerID, .Name = scannerName, .Transport = "BLE"}; }

uint64_t scannerAddressOf(int k) { return scannerAddress + uint64_t(k); }

void addScanners(worldSetup& w, int n) {
  n = std::clamp(n, 1, maxScanners);
  const gattPlan first = scanner(w);
  const auto advertOf = [&](uint64_t a) {
    return std::find_if(w.ble.watcher.adverts.begin(), w.ble.watcher.adverts.end(),
                        [a](const advert& ad) { return ad.address == a; });
  };
  const advert firstAdvert = *advertOf(scannerAddress);
  for (int k = 1; k < n; ++k) {
    const uint64_t address = scannerAddressOf(k);
    gattPlan g = first;
    g.address = address;
    w.ble.devices.push_back(std::move(g));
    advert ad = firstAdvert;
    ad.address = address;
    ad.at += k * 7ms;  // each unit's advertising has a phase of its own
    ad.rssi = int16_t(firstAdvert.rssi - k);
    w.ble.watcher.adverts.push_back(std::move(ad));
  }
}

gattPlan& scannerAt(worldSetup& w, int k) { return w.ble.devices.at(size_t(k)); }

pairedDevice confirmedScannerAt(uint64_t address) {
  std::string mac = device{.Address = address}.MAC();
  for (char& c : mac) c = char(std::tolower(static_cast<unsigned char>(c)));
  return pairedDevice{.ID = leID(mac.c_str()), .Name = scannerName, .Transport = "BLE"};
}

void instantLink(worldSetup& w) {
  gattPlan& g = scanner(w);
  for (asyncPlan* p : {&g.lookup, &g.session, &g.services, &g.characteristics, &g.cccd, &g.write}) p->delay = {};
  g.latency = {};
  g.module.latency = 2ms;
  g.rebootDrop = {};
}

void intervalLink(worldSetup& w, Duration interval) {
  gattPlan& g = scanner(w);
  if (interval > Duration{}) g.intervals = {{interval}};  // what Windows reports of the link
  g.write.delay = interval;
  g.latency = 2 * interval;
  g.module.latency = {};
}

void connectionEventLink(worldSetup& w, const eventLinkTiming& s) {
  gattPlan& g = scanner(w);
  g.connectionEvents = true;
  g.intervals = s.intervals;
  g.phase = s.phase;
  g.eraseTime = s.eraseTime;
  g.write.delay = {};  // completes when queued
  g.latency = {};
  g.module.latency = {};
  // The exchange's event, as the sequence places it.
  Duration at = s.phase;
  int64_t left = s.mtuAfterEvents;
  for (const intervalStep& step : s.intervals) {
    const int64_t n = step.events > 0 && &step != &s.intervals.back() ? std::min(left, step.events) : left;
    at += n * step.interval;
    left -= n;
    if (left == 0) break;
  }
  g.mtuExchange = at;
}

std::vector<intervalStep> windowsIntervals(Duration preferred, int64_t initialEvents) {
  return {{60ms, initialEvents}, {preferred}};
}

void windows11(worldSetup& w) { w.ble.windows11 = true; }

struct simWorld::parts {
  parts(worldSetup s, simClock& c) : setup(std::move(s)), clk(c) {}

  worldSetup setup;
  simClock& clk;
  std::unique_ptr<bleWorld> ble;
  std::unique_ptr<simPC> pc;

  // The pairing in the Windows settings, which the simulated operator makes after a listing.
  std::mutex mu;
  bool alive = true;
  int listingsSeen = 0;
  int unpairsSeen = 0;
  bool pairingDue = false;

  static void watch(const std::weak_ptr<parts>& w);
};

// Every quarter of a second: a new listing while the scanner is not paired schedules its pairing;
// a removed pairing may give the scanner a new address.
void simWorld::parts::watch(const std::weak_ptr<parts>& w) {
  auto p = w.lock();
  if (!p) return;
  std::lock_guard lk(p->mu);
  if (!p->alive) return;
  const int listings = p->pc->count("FindAllAsync");
  const int unpairs = p->pc->count("UnpairAsync");
  if (unpairs != p->unpairsSeen) {
    p->unpairsSeen = unpairs;
    p->pairingDue = false;
    if (p->setup.addressAfterUnpair != 0) p->ble->readdress(scannerAddress, p->setup.addressAfterUnpair);
  }
  if (listings != p->listingsSeen && p->setup.pairsAfterListing != never) {
    p->listingsSeen = listings;
    if (!p->pairingDue && !p->pc->paired(scannerID)) {
      p->pairingDue = true;
      p->clk.after(p->setup.pairsAfterListing, [w, unpairs] {
        auto q = w.lock();
        if (!q) return;
        std::lock_guard lk2(q->mu);
        // Not after the program has removed the pairing meanwhile (SX0F).
        if (!q->alive || q->pc->count("UnpairAsync") != unpairs) return;
        q->pc->edit([](pcScenario& s) {
          for (simDevice& d : s.devices)
            if (d.id == scannerID) d.paired = true;
        });
      });
    }
  }
  p->clk.after(250ms, [w] { watch(w); });
}

simWorld::simWorld(worldSetup s, simClock& clock) : p_(std::make_shared<parts>(std::move(s), clock)) {
  p_->ble = std::make_unique<bleWorld>(p_->setup.ble);
  pcScenario pc = p_->setup.pc;
  pc.registerLEDeviceClass = false;
  p_->pc = std::make_unique<simPC>(std::move(pc), clock);
  simPC* answering = p_->pc.get();
  p_->ble->answerSelector([answering](uint8_t paired, HSTRING* out) { return answering->leSelector(paired, out); });
  parts::watch(p_);
}

simWorld::~simWorld() {
  p_->ble->answerSelector(nullptr);
  std::lock_guard lk(p_->mu);
  p_->alive = false;
  p_->pc.reset();
  p_->ble.reset();
}

simPC& simWorld::pc() { return *p_->pc; }
bleWorld& simWorld::ble() { return *p_->ble; }
const worldSetup& simWorld::setup() const { return p_->setup; }

}  // namespace tavo::sim
