// Every failure of the BLE search, injected into the simulated advertisement watcher, seen from
// "Поиск BLE" to the one "scanDone" record: its error text, the devices it still carries, the
// simulated time both passes took, and nothing left of the platform.

#include <gtest/gtest.h>

#include "app/handle.h"
#include "app/scan.h"
#include "app/state.h"
#include "app/wiring.h"
#include "app/workers.h"
#include "sim/ble/world.h"
#include "sim/rt/env.h"
#include "sim/rt/ledger.h"
#include "sim/world/headless.h"
#include "winrt/iid.h"

namespace tavo::faults {
namespace {

constexpr uint64_t scannerAddress = 0xAABBCCDDEEFF;

struct searchRow {
  const char* name;
  sim::watcherPlan watcher;
  std::string error;  // "" for none
  size_t devices;     // rows of the record
  Duration atLeast, within;
};

sim::watcherPlan adverts(uint64_t address = scannerAddress) {
  sim::watcherPlan p;
  p.adverts = {{.at = 100ms, .address = address, .name = "TAVO", .uuids = {otaServiceUUID}}};
  return p;
}
sim::watcherPlan with(const std::function<void(sim::watcherPlan&)>& change) {
  sim::watcherPlan p = adverts();
  change(p);
  return p;
}

const std::string aborted = "Bluetooth LE scan aborted. Проверьте адаптер и включение Bluetooth";

// Pass 1 lasts 5 s; a second pass of 10 s follows 1 s later when the first failed or missed the
// scanner; stopping a watcher takes 30 ms here.
const searchRow rows[] = {
    {"ScannerFoundInTheFirstPass", adverts(), "", 1, 5s, 5s + 200ms},
    {"OnlyAStrangerMeansASecondPass", adverts(0x112233445566), "", 1, 16s, 16s + 300ms},
    {"WatcherClassMissing", with([](auto& p) { p.activateResult = HRESULT(0x80040154); }),
     "RoActivateInstance Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher: HRESULT 0x80040154", 0,
     1s, 1s + 100ms},
    {"ScanningModeRefused", with([](auto& p) { p.scanningModeResult = HRESULT(0x80004005); }),
     "Watcher.ScanningMode: WinRT slot 12: HRESULT 0x80004005", 0, 1s, 1s + 100ms},
    {"ReceivedHandlerRefused", with([](auto& p) { p.refuseHandler = true; }),
     // The simulated watcher asks the handler for an interface it does not have.
     "Watcher.Received: WinRT slot 19: HRESULT 0x80004002 (E_NOINTERFACE); rejected IID: "
     "[27987ddf-e596-41be-8d43-9e6731d4a913]",
     0, 1s, 1s + 100ms},
    {"StartRefused", with([](auto& p) { p.startResult = HRESULT(0x80004005); }),
     "Watcher.Start: WinRT slot 17: HRESULT 0x80004005", 0, 1s, 1s + 100ms},
    {"StatusUnreadable", with([](auto& p) { p.statusFailsAt = 2s; }), "Watcher.Status: WinRT slot 10: HRESULT 0x80004005",
     1, 5s, 5s + 300ms},
    {"AdapterSwitchedOff", with([](auto& p) { p.abortAt = 2s; }), aborted, 1, 5s, 5s + 300ms},
    {"StopRefused", with([](auto& p) { p.stopResult = HRESULT(0x80004005); }), "WinRT slot 18: HRESULT 0x80004005", 1,
     16s, 16s + 300ms},
    {"StopNeverEnds", with([](auto& p) { p.stopHangs = true; }), "watcher stop timeout (status=2)", 1, 22s,
     22s + 300ms},
};

struct searchMatrix : ::testing::TestWithParam<searchRow> {};

TEST_P(searchMatrix, Scenario) {
  const searchRow& r = GetParam();
  sim::simEnv env;
  auto world = std::make_unique<sim::bleWorld>(sim::bleScenario{r.watcher, {}});
  headlessUi ui;
  while (uiEvents().tryTake()) {
  }
  resetApp(ui);
  auto& s = app();
  s.currentPage = 2;
  s.confirmedScanner = pairedDevice{.ID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-aa:bb:cc:dd:ee:ff", .Name = "TAVO",
                                    .Transport = "BLE"};
  installPlatformHooks(s.hooks);
  s.hooks.ready = [] { return true; };
  // A search that misses the scanner offers to go back to SX00; the operator stays.
  ui.onBox = [](const shownBox& b) {
    if ((b.flags & 0xF) == mb::ok) return button::ok;
    EXPECT_EQ(b.text.rfind("Сканер из шага 1 не обнаружен.", 0), 0u) << b.text;
    return button::no;
  };

  const TimePoint start = clock().now();
  startScan();
  int done = 0;
  Duration doneAt{};
  std::optional<uiEvent> record;
  for (int i = 0; i < 5000 && (app().busy || runningWorkers() > 0); ++i) {
    clock().sleepFor(33ms);
    for (int n = 0; n < eventsPerTick; ++n) {
      auto e = uiEvents().tryTake();
      if (!e) break;
      if (e->kind == kind::scanDone) {
        ++done;
        doneAt = clock().now() - start;
        record = *e;
      }
      handleEvent(*e);
    }
  }
  joinEndedWorkers();
  ASSERT_EQ(done, 1) << "the search posts exactly one completion";
  EXPECT_EQ(record->err ? record->err->text : "", r.error);
  EXPECT_EQ(record->devices.size(), r.devices);
  EXPECT_GE(doneAt, r.atLeast);
  EXPECT_LE(doneAt, r.within);
  EXPECT_FALSE(app().busy);
  EXPECT_EQ(world->liveSubscriptions(), 0);
  EXPECT_EQ(world->errors(), std::vector<std::string>{});
  world.reset();
  EXPECT_EQ(sim::ledgerReport(), "");
  while (uiEvents().tryTake()) {
  }
}

INSTANTIATE_TEST_SUITE_P(faults, searchMatrix, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<searchRow>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tavo::faults
