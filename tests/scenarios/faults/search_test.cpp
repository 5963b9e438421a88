// Every failure of the BLE search, each a fault of the catalogue injected into the standard
// world's advertisement watcher, seen from "Поиск BLE" on page 2 to the one "scanDone" record:
// its error text, the devices it still carries, whether the scanner from step 1 is preselected,
// the simulated time both passes took, and nothing left of the platform.

#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <optional>

#include "app/ui.h"
#include "app/state.h"
#include "headless/driver.h"
#include "headless/ui.h"
#include "matrices.h"
#include "sim/rt/env.h"
#include "sim/rt/ledger.h"
#include "sim/world/faults.h"
#include "sim/world/world.h"

namespace tavo::test {
namespace {

struct searchRow {
  const char* name;
  std::vector<std::string> faults;  // from the catalogue
  std::string error;                // "" for none
  size_t devices;                   // rows of the record
  bool preselected;                 // the scanner's row is picked for the operator
  Duration atLeast, within;
};
// The case as a test listing names it.
void PrintTo(const searchRow& p, std::ostream* os) { *os << p.name; }

const std::string aborted = "Bluetooth LE scan aborted. Проверьте адаптер и включение Bluetooth";

// Pass 1 lasts 5 s; a second pass of 10 s follows 1 s later when the first failed or missed the
// scanner; stopping the watcher takes 30 ms. The standard world's four advertisers (the scanner,
// a phone, a speaker, the fitness band) have all been seen 900 ms into a pass.
const searchRow rows[] = {
    {"ScannerFoundInTheFirstPass", {}, "", 4, true, 5s, 5s + 200ms},
    // Without the scanner, the three strangers of both passes.
    {"OnlyAStrangerMeansASecondPass", {"no-advert"}, "", 3, false, 16s, 16s + 300ms},
    // A scanner that comes into range during the second pass is found there.
    {"ScannerInRangeOnlyForTheSecondPass", {"advertises-late"}, "", 4, true, 16s, 16s + 300ms},
    // One that leaves once the first pass saw it: that pass's row stands, and no second pass runs.
    {"ScannerGoneAfterTheFirstPass", {"leaves-after-first-pass"}, "", 4, true, 5s, 5s + 200ms},
    {"WatcherClassMissing",
     {"watcher-class-missing"},
     "RoActivateInstance Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher: HRESULT 0x80040154",
     0,
     false,
     1s,
     1s + 100ms},
    {"ScanningModeRefused",
     {"scanning-mode-refused"},
     "Watcher.ScanningMode: WinRT slot 12: HRESULT 0x80004005",
     0,
     false,
     1s,
     1s + 100ms},
    {"ReceivedHandlerRefused",
     {"received-handler-refused"},
     // The simulated watcher asks the handler for an interface it does not have.
     "Watcher.Received: WinRT slot 19: HRESULT 0x80004002 (E_NOINTERFACE); rejected IID: "
     "[27987ddf-e596-41be-8d43-9e6731d4a913]",
     0,
     false,
     1s,
     1s + 100ms},
    {"StartRefused",
     {"watcher-start-refused"},
     "Watcher.Start: WinRT slot 17: HRESULT 0x80004005",
     0,
     false,
     1s,
     1s + 100ms},
    // Windows with the radio off refuses the start: the text says what to do.
    {"RadioSwitchedOff",
     {"radio-off"},
     "Bluetooth выключен: включите Bluetooth в параметрах Windows и повторите поиск (Watcher.Start: WinRT slot 17: "
     "HRESULT 0x800710DF)",
     0,
     false,
     1s,
     1s + 100ms},
    // Both passes end 2 s in.
    {"StatusUnreadable",
     {"watcher-status-fails"},
     "Watcher.Status: WinRT slot 10: HRESULT 0x80004005",
     4,
     true,
     5s,
     5s + 300ms},
    // The catalogue's adapter goes off 1 s into each pass: 1 s, the pause, 1 s.
    // Each aborted pass gives Windows 300 ms to say why.
    {"AdapterSwitchedOff", {"adapter-off"}, aborted, 4, true, 3s + 600ms, 3s + 900ms},
    // Windows says why it stopped the watcher: the pass's error names it, without waiting.
    {"WatcherStoppedRadioOff",
     {"watcher-stopped-radio"},
     "Bluetooth выключен: включите Bluetooth в параметрах Windows и повторите поиск (Watcher.Stopped: "
     "RadioNotAvailable)",
     4,
     true,
     3s,
     3s + 300ms},
    {"WatcherStoppedAdapterInUse",
     {"watcher-stopped-in-use"},
     "адаптер Bluetooth занят другой программой: закройте её и повторите поиск (Watcher.Stopped: ResourceInUse)",
     4,
     true,
     3s,
     3s + 300ms},
    {"StopRefused", {"watcher-stop-refused"}, "WinRT slot 18: HRESULT 0x80004005", 4, true, 16s, 16s + 300ms},
    // Each pass waits 3 s for Stopped.
    {"StopNeverEnds", {"watcher-stop-hangs"}, "watcher stop timeout (status=2)", 4, true, 22s, 22s + 300ms},
};

struct searchMatrix : ::testing::TestWithParam<searchRow> {};

TEST_P(searchMatrix, Scenario) {
  const searchRow& r = GetParam();
  sim::simEnv env;
  sim::worldSetup setup = sim::standardWorld();
  const Status applied = sim::applyFaults(setup, r.faults);
  ASSERT_TRUE(applied) << applied.error().text;
  auto world = std::make_unique<sim::simWorld>(std::move(setup), env.clock());
  headlessUi ui;
  auto drive = std::make_unique<appDriver>(ui);
  drive->prepared(sim::confirmedScanner(), world->setup().version);
  // A search that misses the scanner offers to go back to SX00; the operator stays.
  ui.onBox = [](const shownBox& b) {
    if ((b.flags & 0xF) == mb::ok) return button::ok;
    EXPECT_EQ(b.text.rfind("Сканер из шага 1 не обнаружен.", 0), 0u) << b.text;
    return button::no;
  };

  int done = 0;
  std::optional<ev::scanDone> record;
  TimePoint recordAt{};
  const TimePoint start = clock().now();
  drive->onRecord = [&](const uiRecord& e) {
    const auto* d = std::get_if<ev::scanDone>(&e.event);
    if (!d) return;
    ++done;
    record = *d;
    recordAt = e.at;
  };
  auto app = [&]() -> appState& { return drive->session.app; };
  drive->click(ctl::bleSearch);
  ASSERT_TRUE(drive->runUntil([&] { return drive->idle(); }, 1min)) << app().fullLog;

  ASSERT_EQ(done, 1) << "the search posts exactly one completion";
  EXPECT_EQ(record->err ? record->err->text : "", r.error);
  EXPECT_EQ(record->devices.size(), r.devices);
  EXPECT_GE(recordAt - start, r.atLeast);
  EXPECT_LE(recordAt - start, r.within);
  EXPECT_EQ(app().bleListPicked, r.preselected);
  if (r.preselected) {
    EXPECT_EQ(app().bleDevices.at(size_t(ui.comboSelection(ctl::bleList))).Address, sim::scannerAddress);
  }
  EXPECT_EQ(world->ble().liveSubscriptions(), 0);
  EXPECT_EQ(world->ble().errors(), std::vector<std::string>{});
  drive.reset();
  world.reset();
  EXPECT_EQ(sim::ledgerReport(), "");
}

INSTANTIATE_TEST_SUITE_P(faults, searchMatrix, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<searchRow>& i) { return std::string(i.param.name); });

}  // namespace

std::vector<std::string> searchMatrixFaults() {
  std::vector<std::string> names;
  for (const searchRow& r : rows) names.insert(names.end(), r.faults.begin(), r.faults.end());
  return names;
}

}  // namespace tavo::test
