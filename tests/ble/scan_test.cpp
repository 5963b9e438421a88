#include <gtest/gtest.h>

#include "ble/scan.h"
#include "ble/table.h"
#include "sim/ble/world.h"
#include "sim/rt/gtest.h"
#include "sim/rt/runtime.h"
#include "winrt/runtime.h"

namespace tavo {
namespace {

using sim::advert;
using sim::watcherPlan;

constexpr uint64_t kScanner = 0xAABBCCDDEEFF;
constexpr uint64_t kPhone = 0x112233445566;
const std::string kAborted = "Bluetooth LE scan aborted. Проверьте адаптер и включение Bluetooth";

class ScanBLE : public sim::simTest {
 protected:
  struct outcome {
    scanResult r;
    std::vector<std::string> log;
    Duration took;
  };
  outcome scan(watcherPlan plan, Duration d = 5s) {
    sim::bleWorld world({std::move(plan), {}});
    outcome o;
    const TimePoint t0 = env.clock().now();
    Status s = withRT([&] {
      o.r = scanBLE(d, [&](const std::string& l) { o.log.push_back(l); });
      return ok();
    });
    EXPECT_TRUE(s);
    o.took = env.clock().now() - t0;
    EXPECT_EQ(world.liveSubscriptions(), 0);
    EXPECT_TRUE(world.errors().empty());
    return o;
  }
};

// The scanner puts its name and the OTA service in its scan response, as the module does.
advert scannerAdvert() {
  advert a{.at = 50ms,
           .every = 100ms,
           .address = kScanner,
           .addressType = 1,
           .name = "TAVO S",
           .nameInScanResponse = true,
           .rssi = -58};
  a.scanResponseUuids = {otaServiceUUID};
  return a;
}

TEST_F(ScanBLE, ActiveScanCollectsOneRowPerAddress) {
  watcherPlan plan;
  plan.adverts = {
      scannerAdvert(),
      {.at = 1s,
       .address = kPhone,
       .addressType = 0,
       .name = "Phone",
       .rssi = -40,
       .uuids = {G("0000180f-0000-1000-8000-00805f9b34fb")}},
      {.at = 2s, .address = 0},
      {.at = 2s, .address = 7, .addressFails = true},
      {.at = 3s, .address = kPhone, .addressType = 2, .rssi = -45},
  };
  outcome o = scan(plan);
  EXPECT_FALSE(o.r.err);
  ASSERT_EQ(o.r.devices.size(), 2u);
  EXPECT_EQ(o.r.devices[0], (device{kScanner, "TAVO S", -58, true, 1, false}));
  EXPECT_EQ(o.r.devices[1], (device{kPhone, "Phone", -45, false, 0, false}));
  const std::string iidLine = "WinRT: Watcher.Received IID " + eventIIDs().watcherReceivedIID.String();
  EXPECT_EQ(o.log, (std::vector<std::string>{
                       "WinRT: BLE Watcher activated", iidLine, "WinRT: Watcher.Received registered",
                       "WinRT: Watcher.Start OK", "WinRT: Watcher.Status = 1", "WinRT: BLE Watcher остановлен",
                       // 50 advertisements with their scan responses, the phone twice, two invalid.
                       "WinRT: Received callbacks=104; invalid addresses=2; unique devices=2"}));
  EXPECT_GE(o.took, 5s);
  EXPECT_LT(o.took, 5s + 150ms);
}

// A flood of random addresses fills the table; the log says how much was turned away.
TEST_F(ScanBLE, TableStopsGrowingAtItsCap) {
  watcherPlan plan;
  for (uint64_t a = 1; a <= maxScanDevices + 6; ++a)
    plan.adverts.push_back({.at = 100ms + std::chrono::microseconds(a), .address = a, .addressType = 1});
  outcome o = scan(plan, 1s);
  EXPECT_EQ(o.r.devices.size(), maxScanDevices);
  ASSERT_GE(o.log.size(), 2u);
  EXPECT_EQ(o.log[o.log.size() - 2], "WinRT: Received callbacks=1030; invalid addresses=0; unique devices=1024");
  EXPECT_EQ(o.log.back(), "WinRT: таблица BLE заполнена (1024 устройств); объявлений новых адресов не принято: 6");
}

TEST_F(ScanBLE, HandlerReadsAdvertisementDetails) {
  std::vector<guid> many(300, G("0000180f-0000-1000-8000-00805f9b34fb"));
  std::vector<guid> at255 = many, at256 = many;
  at255[255] = otaServiceUUID;
  at256[256] = otaServiceUUID;
  watcherPlan plan;
  plan.adverts = {
      {.at = 0ms, .address = 1, .uuids = at255},
      {.at = 0ms, .address = 2, .uuids = at256},
      {.at = 0ms, .address = 3, .addressType = 1, .noArgs2 = true},
      {.at = 0ms, .address = 4, .addressType = 1, .rssi = -70},
      {.at = 1s, .address = 4, .addressType = 2, .rssi = -50},
      {.at = 0ms, .address = 5, .addressType = 2},
      {.at = 1s, .address = 5, .addressType = 0},
  };
  outcome o = scan(plan, 2s);
  std::map<uint64_t, device> by;
  for (auto& d : o.r.devices) by[d.Address] = d;
  EXPECT_TRUE(by[1].OTA);
  EXPECT_FALSE(by[2].OTA);  // only the first 256 entries are examined
  EXPECT_EQ(by[3].AddressType, 2);
  EXPECT_EQ(by[4].AddressType, 1);
  EXPECT_EQ(by[4].RSSI, -50);
  EXPECT_EQ(by[5].AddressType, 0);
}

TEST_F(ScanBLE, AdapterSwitchedOffKeepsDevicesSeen) {
  watcherPlan plan;
  plan.adverts = {scannerAdvert(), {.at = 3s, .address = kPhone, .name = "late"}};
  plan.abortAt = 2s;
  outcome o = scan(plan);
  ASSERT_TRUE(o.r.err);
  EXPECT_EQ(o.r.err->text, kAborted);
  ASSERT_EQ(o.r.devices.size(), 1u);
  EXPECT_EQ(o.r.devices[0].Address, kScanner);
  // Aborted at 2 s; the pass gives Windows 300 ms to say why in its Stopped event.
  EXPECT_GE(o.took, 2300ms);
  EXPECT_LT(o.took, 2500ms);
  EXPECT_NE(std::find(o.log.begin(), o.log.end(), "WinRT: Watcher.Status = 4"), o.log.end());
  EXPECT_NE(std::find(o.log.begin(), o.log.end(), "Watcher.Stop: watcher aborted (status=4)"), o.log.end());
}

// Windows stops the watcher and says why in its Stopped event: the pass's error names the reason
// in the operator's words, the devices seen so far stay, and both subscriptions are removed.
TEST_F(ScanBLE, StoppedEventNamesTheReason) {
  namespace BE = abi::BluetoothError;
  struct Case {
    int32_t error;
    std::string text;
  } cases[] = {
      {BE::RadioNotAvailable,
       "Bluetooth выключен: включите Bluetooth в параметрах Windows и повторите поиск (Watcher.Stopped: "
       "RadioNotAvailable)"},
      {BE::ResourceInUse,
       "адаптер Bluetooth занят другой программой: закройте её и повторите поиск (Watcher.Stopped: ResourceInUse)"},
      {BE::DisabledByUser,
       "доступ к Bluetooth запрещён в параметрах Windows: разрешите его и повторите поиск (Watcher.Stopped: "
       "DisabledByUser)"},
      {BE::DisabledByPolicy, "Bluetooth запрещён политикой Windows (Watcher.Stopped: DisabledByPolicy)"},
      {BE::DeviceNotConnected, "адаптер Bluetooth отключён от компьютера (Watcher.Stopped: DeviceNotConnected)"},
      {BE::OtherError, "ошибка адаптера Bluetooth; повторите поиск (Watcher.Stopped: OtherError)"},
      {BE::NotSupported, "адаптер Bluetooth не поддерживает поиск BLE (Watcher.Stopped: NotSupported)"},
      {BE::ConsentRequired, "Windows ждёт разрешения на доступ к Bluetooth (Watcher.Stopped: ConsentRequired)"},
      {BE::TransportNotSupported,
       "адаптер Bluetooth не поддерживает Bluetooth LE (Watcher.Stopped: TransportNotSupported)"},
      {42, "Windows остановил поиск BLE (Watcher.Stopped: BluetoothError 42)"},
  };
  for (auto& c : cases) {
    watcherPlan plan;
    plan.adverts = {scannerAdvert()};
    plan.abortAt = 2s;
    plan.abortError = c.error;
    outcome o = scan(plan);
    ASSERT_TRUE(o.r.err) << c.error;
    EXPECT_EQ(o.r.err->text, c.text);
    EXPECT_EQ(o.r.err->code, errc::platform) << c.error;
    EXPECT_EQ(o.r.devices.size(), 1u) << c.error;
    // The reason came with the abort: no waiting for it.
    EXPECT_LT(o.took, 2200ms) << c.error;
    EXPECT_EQ(sim::ledgerReport(), "") << c.error;
  }
}

// Windows' reason ends the pass at the next look, whatever the status says yet, and the first
// reason is the one the pass reports; one that follows an abort within its moment is still heard.
TEST_F(ScanBLE, TheFirstReasonEndsThePass) {
  namespace BE = abi::BluetoothError;
  const std::string busy =
      "адаптер Bluetooth занят другой программой: закройте её и повторите поиск (Watcher.Stopped: ResourceInUse)";
  const std::string off =
      "Bluetooth выключен: включите Bluetooth в параметрах Windows и повторите поиск (Watcher.Stopped: "
      "RadioNotAvailable)";
  struct Case {
    const char* name;
    std::optional<Duration> abortAt;
    std::optional<int32_t> abortError;
    std::vector<std::pair<Duration, int32_t>> stopped;
    std::string err;
    Duration took;  // the pass's end: the look after the reason, then the watcher's stop (one 50 ms look)
  } cases[] = {
      {"a reason before the status says so", {}, {}, {{1030ms, BE::ResourceInUse}}, busy, 1100ms + 50ms},
      {"two reasons", {}, {}, {{1030ms, BE::RadioNotAvailable}, {1060ms, BE::OtherError}}, off, 1100ms + 50ms},
      {"a reason after the abort's", 2s, BE::ResourceInUse, {{2s + 50ms, BE::RadioNotAvailable}}, busy, 2s},
      {"a reason 150 ms after the abort", 2s, {}, {{2s + 150ms, BE::RadioNotAvailable}}, off, 2200ms},
  };
  for (const Case& c : cases) {
    watcherPlan plan;
    plan.adverts = {scannerAdvert()};
    plan.abortAt = c.abortAt;
    plan.abortError = c.abortError;
    plan.stoppedEvents = c.stopped;
    outcome o = scan(plan);
    ASSERT_TRUE(o.r.err) << c.name;
    EXPECT_EQ(o.r.err->text, c.err) << c.name;
    EXPECT_EQ(o.r.err->code, errc::platform) << c.name;
    EXPECT_EQ(o.took, c.took) << c.name;
    EXPECT_EQ(o.r.devices.size(), 1u) << c.name;
    EXPECT_EQ(sim::ledgerReport(), "") << c.name;
  }
}

// A Stopped event without an error (the program's own stop) is no reason; a watcher whose
// Stopped refuses the handler scans as before, with one line saying so.
TEST_F(ScanBLE, StoppedWithoutReason) {
  for (bool refused : {false, true}) {
    watcherPlan plan;
    plan.adverts = {scannerAdvert()};
    plan.refuseStoppedHandler = refused;
    outcome o = scan(plan);
    EXPECT_FALSE(o.r.err) << refused;
    EXPECT_EQ(o.r.devices.size(), 1u);
    const std::string line = "WinRT: Watcher.Stopped: WinRT slot 21: HRESULT 0x80004002 (E_NOINTERFACE)";
    EXPECT_EQ(std::count(o.log.begin(), o.log.end(), line), refused ? 1 : 0);
    EXPECT_EQ(o.log.size(), refused ? 8u : 7u);
  }
}

TEST_F(ScanBLE, Failures) {
  const std::string watcherClass = "Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher";
  struct Case {
    const char* name;
    std::function<void(watcherPlan&)> setUp;
    std::string err;
    size_t devices;
    std::string lastLog;
  } cases[] = {
      {"activation", [](watcherPlan& p) { p.activateResult = hresult::classNotReg; },
       "RoActivateInstance " + watcherClass + ": HRESULT 0x80040154", 0, ""},
      {"scanning mode", [](watcherPlan& p) { p.scanningModeResult = hresult::fail; },
       "Watcher.ScanningMode: WinRT slot 12: HRESULT 0x80004005", 0, "WinRT: BLE Watcher activated"},
      {"subscription", [](watcherPlan& p) { p.refuseHandler = true; },
       "Watcher.Received: WinRT slot 19: HRESULT 0x80004002 (E_NOINTERFACE); rejected IID: "
       "[27987ddf-e596-41be-8d43-9e6731d4a913]",
       0, "WinRT: Watcher.Received IID " + eventIIDs().watcherReceivedIID.String()},
      {"start", [](watcherPlan& p) { p.startResult = HRESULT(0x8007048F); },
       "Watcher.Start: WinRT slot 17: HRESULT 0x8007048F", 0, "WinRT: Watcher.Received registered"},
      {"status read", [](watcherPlan& p) { p.statusFailsAt = 1s; }, "Watcher.Status: WinRT slot 10: HRESULT 0x80004005",
       1, ""},
      {"stop", [](watcherPlan& p) { p.stopResult = hresult::fail; }, "WinRT slot 18: HRESULT 0x80004005", 1, ""},
      {"stop never ends", [](watcherPlan& p) { p.stopHangs = true; }, "watcher stop timeout (status=2)", 1, ""},
  };
  for (auto& c : cases) {
    watcherPlan plan;
    plan.adverts = {scannerAdvert()};
    c.setUp(plan);
    outcome o = scan(plan);
    ASSERT_TRUE(o.r.err) << c.name;
    EXPECT_EQ(o.r.err->text, c.err) << c.name;
    EXPECT_EQ(o.r.devices.size(), c.devices) << c.name;
    if (!c.lastLog.empty()) {
      EXPECT_EQ(o.log.back(), c.lastLog) << c.name;
    }
    EXPECT_EQ(sim::ledgerReport(), "") << c.name;
  }
}

TEST_F(ScanBLE, HandlerAllocationFailure) {
  sim::bleWorld world({});
  scanResult r;
  ASSERT_TRUE(withRT([&] {
    sim::failTaskMemAlloc(true);
    r = scanBLE(1s, [](const std::string&) {});
    sim::failTaskMemAlloc(false);
    return ok();
  }));
  ASSERT_TRUE(r.err);
  EXPECT_EQ(r.err->text, "CoTaskMemAlloc: event delegate");
}

}  // namespace
}  // namespace tavo
