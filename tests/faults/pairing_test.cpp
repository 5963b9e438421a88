// Every failure of pairing and unpairing the scanner, injected into the simulated Windows
// devices, seen through the preparation page from the operator's choice to the one
// "pairConfirmDone" or "unpairDone" record: its status and error text, the simulated time it
// took, what Windows holds afterwards, and nothing left of the platform.

#include <gtest/gtest.h>

#include <functional>

#include "app/commands.h"
#include "app/handle.h"
#include "app/pairing_flow.h"
#include "app/preparation_flow.h"
#include "app/state.h"
#include "app/workers.h"
#include "base/format.h"
#include "pairing/status.h"
#include "sim/pairing/devices.h"
#include "sim/rt/env.h"
#include "sim/rt/ledger.h"
#include "sim/world/headless.h"
#include "winrt/runtime.h"

namespace tavo::faults {
namespace {

const std::string scannerID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-aa:bb:cc:dd:ee:ff";
const std::string otherID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-11:22:33:44:55:66";

enum class step { pair, unpair };

struct pairRow {
  const char* name;
  step what;
  std::function<void(sim::simDevice&)> scanner;  // how Windows treats the scanner
  int32_t status;
  std::string error;  // "" for none
  bool pairedAfter;   // Windows holds the pairing afterwards
  Duration atLeast, within;
};

std::string notPaired(int32_t s) { return fmt("Windows не выполнила сопряжение: %s", pairStatusText(s)); }
std::string notUnpaired(int32_t s) { return fmt("Windows не удалила сопряжение: %s", unpairStatusText(s)); }

// Opening an endpoint takes 50 ms, a pairing 2 s, an unpairing 1 s; a re-check after a failed
// pairing opens the endpoint twice, 500 ms apart.
const pairRow rows[] = {
    {"PairedWithConfirmation", step::pair, [](auto& d) { d.requests = {{}}; }, 0, "", true, 2s, 2s + 200ms},
    {"PinRequestIsNotAccepted", step::pair, [](auto& d) { d.requests = {{.kind = 2}}; }, 17, notPaired(17), false, 2s,
     3s},
    {"RequestForAnotherIDIsNotAccepted", step::pair, [](auto& d) { d.requests = {{.id = otherID}}; }, 17, notPaired(17),
     false, 2s, 3s},
    {"FailedButPairedAfterAll", step::pair,
     [](auto& d) {
       d.requests = {{}};
       d.pairStatus = 19;
       d.pairsAnyway = true;
     },
     3, "", true, 2s, 3s},
    {"AccessDenied", step::pair,
     [](auto& d) {
       d.requests = {{}};
       d.pairStatus = 12;
     },
     12, notPaired(12), false, 2s, 3s},
    {"EndpointFoundOnlyWithoutProperties", step::pair,
     [](auto& d) {
       d.requests = {{}};
       d.openAEPError = HRESULT(0x80070490);
     },
     0, "", true, 2s, 2s + 300ms},
    {"EndpointAnswersWithAnotherID", step::pair, [](auto& d) { d.answersAs = otherID; }, -1,
     "Windows вернула другой ID; сопряжение отменено", false, 0s, 300ms},
    {"EndpointNeverOpens", step::pair, [](auto& d) { d.openDelay = sim::never; }, -1, "тайм-аут Windows BLE (12s)", false,
     24s, 24s + 300ms},
    // The simulated Windows asks the handler for IMarshal, which it does not have.
    {"HandlerRefused", step::pair, [](auto& d) { d.refusesHandler = true; }, -1,
     "PairingRequested registration: WinRT slot 9: HRESULT 0x80004002 (E_NOINTERFACE); "
     "rejected=[00000003-0000-0000-c000-000000000046]",
     false, 500ms, 1s},
    {"NotReadyToPair", step::pair, [](auto& d) { d.canPair = false; }, -1,
     "Windows: устройство пока не готово к сопряжению. Включите режим сопряжения сканера и повторите поиск", false, 500ms,
     1s},

    {"Unpaired", step::unpair, nullptr, 0, "", false, 1s, 1s + 200ms},
    {"UnpairFails", step::unpair, [](auto& d) { d.unpairStatus = 4; }, 4, notUnpaired(4), true, 1s, 1s + 200ms},
    {"UnpairEndpointAnswersWithAnotherID", step::unpair, [](auto& d) { d.answersAs = otherID; }, -1,
     "Windows вернула другой ID, удаление отменено", true, 0s, 300ms},
    {"UnpairNeverEnds", step::unpair, [](auto& d) { d.unpairDelay = sim::never; }, -1,
     "UnpairAsync: тайм-аут Windows BLE (35s)", true, 35s, 35s + 300ms},
};

struct pairingMatrix : ::testing::TestWithParam<pairRow> {
  sim::simEnv env;
  headlessUi ui;
  int records = 0;
  std::optional<uiEvent> record;
  Duration recordAt{};
  TimePoint start{};

  pairingMatrix() {
    while (uiEvents().tryTake()) {
    }
    resetApp(ui);
    resetPrep();
    installPrepHooks();
    app().hooks.withRT = [](const std::function<Status()>& body) { return withRT(body); };
    // A pairing Windows does not confirm offers the Bluetooth settings; the operator declines.
    ui.onBox = [](const shownBox& b) {
      if ((b.flags & 0xF) == mb::ok) return button::ok;
      EXPECT_EQ(b.text.rfind("Windows не подтвердила сопряжение выбранного сканера.", 0), 0u) << b.text;
      return button::no;
    };
  }
  ~pairingMatrix() override {
    pump([] { return runningWorkers() == 0; });
    joinEndedWorkers();
    while (uiEvents().tryTake()) {
    }
  }

  // The UI timer (at most ten simulated minutes), noting the completion of the step under test.
  void pump(const std::function<bool()>& cond, const char* kindOfStep = nullptr) {
    for (int tick = 0; tick < 30 * 60 * 10 && !cond(); ++tick) {
      clock().sleepFor(33ms);
      for (int n = 0; n < eventsPerTick; ++n) {
        auto e = uiEvents().tryTake();
        if (!e) break;
        if (kindOfStep && e->kind == kindOfStep) {
          ++records;
          record = *e;
          recordAt = clock().now() - start;
        }
        handleEvent(*e);
      }
    }
  }
  void runUntilIdle(const char* kindOfStep = nullptr) {
    pump([] { return !app().busy && runningWorkers() == 0; }, kindOfStep);
    joinEndedWorkers();
  }
};

TEST_P(pairingMatrix, Scenario) {
  const pairRow& r = GetParam();
  sim::simDevice scanner{.id = scannerID, .name = "TAVO Scanner", .transport = "BLE"};
  if (r.what == step::pair) scanner.nearby = true;
  else scanner.paired = true;
  auto pc = std::make_unique<sim::simPC>(sim::pcScenario{.devices = {scanner}}, env.clock());

  showPage(1);
  startPairList(true);
  runUntilIdle();
  ASSERT_EQ(prep().pairList.size(), 1u) << app().fullLog;
  ui.pick(ctl::pairList, 0);
  onCommand(ctl::pairList, note::selChange);
  pc->edit([&](sim::pcScenario& s) {
    if (r.scanner && r.what == step::pair) r.scanner(s.devices[0]);
  });

  const char* kindOfStep = r.what == step::pair ? kind::pairConfirmDone : kind::unpairDone;
  if (r.what == step::pair) {
    ui.answers.push_back(button::no);  // not an existing connection: pair it
    start = clock().now();
    onCommand(ctl::confirmPair, note::clicked);
    runUntilIdle(kindOfStep);
  } else {
    ui.answers.push_back(button::yes);  // the existing pairing is the scanner's
    onCommand(ctl::confirmPair, note::clicked);
    runUntilIdle();
    ASSERT_TRUE(prep().preparation.paired) << app().fullLog;
    ui.at(ctl::versionField).text = "V1.2.3";
    onCommand(ctl::versionField, note::editChanged);
    onCommand(ctl::recordVersion, note::clicked);
    pc->edit([&](sim::pcScenario& s) {
      if (r.scanner) r.scanner(s.devices[0]);
    });
    start = clock().now();
    onCommand(ctl::advance, note::clicked);  // SX0F scanned: the pairing is removed
    runUntilIdle(kindOfStep);
  }

  ASSERT_EQ(records, 1) << "the worker posts exactly one completion\n" << app().fullLog;
  EXPECT_EQ(record->pairStatus, r.status);
  EXPECT_EQ(record->err ? record->err->text : "", r.error);
  EXPECT_EQ(record->targetID, scannerID);
  EXPECT_GE(recordAt, r.atLeast);
  EXPECT_LE(recordAt, r.within);
  EXPECT_EQ(pc->paired(scannerID), r.pairedAfter);
  EXPECT_FALSE(app().busy);
  pc.reset();
  EXPECT_EQ(sim::ledgerReport(), "");
}

INSTANTIATE_TEST_SUITE_P(faults, pairingMatrix, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<pairRow>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tavo::faults
