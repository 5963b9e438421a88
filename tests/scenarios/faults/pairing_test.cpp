// Every failure of pairing and unpairing the scanner, each a fault of the catalogue injected into
// the standard world's Windows devices, seen through the preparation page from the operator's
// choice to the one "pairConfirmDone" or "unpairDone" record: its status and error text, the
// simulated time it took, whether the preparation took the step, what Windows holds afterwards,
// and nothing left of the platform.

#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <optional>

#include "app/commands.h"
#include "app/pairing_flow.h"
#include "app/preparation_flow.h"
#include "app/state.h"
#include "app/ui.h"
#include "base/format.h"
#include "headless/driver.h"
#include "headless/ui.h"
#include "matrices.h"
#include "pairing/status.h"
#include "sim/pairing/devices.h"
#include "sim/rt/env.h"
#include "sim/rt/ledger.h"
#include "sim/world/faults.h"
#include "sim/world/world.h"

namespace tavo::test {
namespace {

enum class step { pair, unpair };

struct pairRow {
  const char* name;
  step what;
  std::vector<std::string> faults;  // from the catalogue
  int32_t status;
  std::string error;  // "" for none
  bool pairedAfter;   // Windows holds the pairing afterwards
  Duration atLeast, within;
};
// The case as a test listing names it.
void PrintTo(const pairRow& p, std::ostream* os) { *os << p.name; }

std::string notPaired(int32_t s) { return fmt("Windows не выполнила сопряжение: %s", pairStatusText(s)); }
std::string notUnpaired(int32_t s) { return fmt("Windows не удалила сопряжение: %s", unpairStatusText(s)); }

// Opening an endpoint takes 50 ms, a pairing 2 s, an unpairing 1 s; a re-check after a failed
// pairing opens the endpoint twice, 500 ms apart.
const pairRow rows[] = {
    {"PairedWithConfirmation", step::pair, {}, 0, "", true, 2s, 2s + 200ms},
    {"PinRequestIsNotAccepted", step::pair, {"pair-pin-request"}, 17, notPaired(17), false, 2s, 3s},
    {"RequestForAnotherIDIsNotAccepted", step::pair, {"pair-request-for-another-id"}, 17, notPaired(17), false, 2s, 3s},
    {"FailedButPairedAfterAll", step::pair, {"pair-fails-but-pairs"}, 3, "", true, 2s, 3s},
    {"AccessDenied", step::pair, {"pair-access-denied"}, 12, notPaired(12), false, 2s, 3s},
    {"EndpointFoundOnlyWithoutProperties", step::pair, {"endpoint-without-properties"}, 0, "", true, 2s, 2s + 300ms},
    {"EndpointAnswersWithAnotherID",
     step::pair,
     {"endpoint-other-id"},
     -1,
     "Windows вернула другой ID; сопряжение отменено",
     false,
     0s,
     300ms},
    {"EndpointNeverOpens",
     step::pair,
     {"endpoint-never-opens"},
     -1,
     "тайм-аут Windows BLE (12s)",
     false,
     24s,
     24s + 300ms},
    // The simulated Windows asks the handler for IMarshal, which it does not have.
    {"HandlerRefused",
     step::pair,
     {"pairing-handler-refused"},
     -1,
     "PairingRequested registration: WinRT slot 9: HRESULT 0x80004002 (E_NOINTERFACE); "
     "rejected=[00000003-0000-0000-c000-000000000046]",
     false,
     500ms,
     1s},
    {"NotReadyToPair",
     step::pair,
     {"not-ready-to-pair"},
     -1,
     "Windows: устройство пока не готово к сопряжению. Включите режим сопряжения сканера и повторите поиск",
     false,
     500ms,
     1s},

    {"Unpaired", step::unpair, {}, 0, "", false, 1s, 1s + 200ms},
    {"UnpairFails", step::unpair, {"unpair-fails"}, 4, notUnpaired(4), true, 1s, 1s + 200ms},
    {"AlreadyUnpaired", step::unpair, {"unpair-already-unpaired"}, 1, "", false, 1s, 1s + 200ms},
    {"UnpairEndpointAnswersWithAnotherID",
     step::unpair,
     {"unpair-endpoint-other-id"},
     -1,
     "Windows вернула другой ID, удаление отменено",
     true,
     0s,
     300ms},
    {"UnpairNeverEnds",
     step::unpair,
     {"unpair-never-ends"},
     -1,
     "UnpairAsync: тайм-аут Windows BLE (35s)",
     true,
     35s,
     35s + 300ms},
};

struct pairingMatrix : ::testing::TestWithParam<pairRow> {
  sim::simEnv env;
  headlessUi ui;
  std::unique_ptr<sim::simWorld> world;
  std::unique_ptr<appDriver> drive;

  appState& app() { return drive->session.app; }
  prepState& prep() { return drive->session.prep; }
  // The UI timer until no operation runs (at most ten simulated minutes).
  void idle() {
    ASSERT_TRUE(drive->runUntil([this] { return drive->idle(); }, 10min)) << app().fullLog;
  }
  int rowOf(const std::string& id) {
    for (size_t i = 0; i < prep().pairList.size(); ++i)
      if (prep().pairList[i].ID == id) return int(i);
    return -1;
  }
};

TEST_P(pairingMatrix, Scenario) {
  const pairRow& r = GetParam();
  sim::worldSetup setup = sim::standardWorld();
  // On the pairing road only the program pairs the scanner. On the unpairing road the operator
  // pairs it in the Windows settings after the first listing, as the standard world does.
  if (r.what == step::pair) setup.pairsAfterListing = sim::never;
  const Status applied = sim::applyFaults(setup, r.faults);
  ASSERT_TRUE(applied) << applied.error().text;
  world = std::make_unique<sim::simWorld>(std::move(setup), env.clock());
  drive = std::make_unique<appDriver>(ui);
  // A pairing Windows does not confirm offers the Bluetooth settings; the operator declines.
  ui.onBox = [](const shownBox& b) {
    if ((b.flags & 0xF) == mb::ok) return button::ok;
    EXPECT_EQ(b.text.rfind("Windows не подтвердила сопряжение выбранного сканера.", 0), 0u) << b.text;
    return button::no;
  };

  int records = 0;
  std::optional<ev::pairResult> record;
  TimePoint recordAt{};
  drive->onRecord = [&](const uiRecord& e) {
    const ev::pairResult* result = nullptr;
    if (r.what == step::pair) result = std::get_if<ev::pairConfirmDone>(&e.event);
    else result = std::get_if<ev::unpairDone>(&e.event);
    if (!result) return;
    ++records;
    record = *result;
    recordAt = e.at;
  };

  showPage(drive->session, 1);
  startPairList(drive->session, true);
  idle();
  const int listed = rowOf(sim::scannerID);
  ASSERT_GE(listed, 0) << app().fullLog;
  ASSERT_TRUE(prep().pairList[size_t(listed)].Unpaired);

  TimePoint start{};
  if (r.what == step::pair) {
    drive->pick(ctl::pairList, listed);
    ui.answers.push_back(button::no);  // not an existing connection: pair it
    start = clock().now();
    drive->click(ctl::confirmPair);
    idle();
  } else {
    // Paired in the Windows settings meanwhile: "Поиск" proposes it, the operator confirms it.
    ASSERT_TRUE(drive->runUntil([&] { return world->pc().paired(sim::scannerID); }, 1min));
    drive->click(ctl::pairSearch);
    idle();
    ASSERT_EQ(ui.comboSelection(ctl::pairList), rowOf(sim::scannerID)) << app().fullLog;
    ui.answers.push_back(button::yes);  // the existing pairing is the scanner's
    drive->click(ctl::confirmPair);
    idle();
    ASSERT_TRUE(prep().preparation.paired) << app().fullLog;
    ui.type(ctl::versionField, world->setup().version);
    onCommand(drive->session, ctl::versionField, note::editChanged);
    drive->click(ctl::recordVersion);
    start = clock().now();
    drive->click(ctl::advance);  // SX0F scanned: the pairing is removed
    idle();
  }

  ASSERT_EQ(records, 1) << "the worker posts exactly one completion\n" << app().fullLog;
  EXPECT_EQ(record->pairStatus, r.status);
  EXPECT_EQ(record->err ? record->err->text : "", r.error);
  EXPECT_EQ(record->targetID, sim::scannerID);
  EXPECT_GE(recordAt - start, r.atLeast);
  EXPECT_LE(recordAt - start, r.within);
  if (r.what == step::pair) {
    EXPECT_EQ(prep().preparation.paired, r.error.empty()) << app().fullLog;
  } else {
    EXPECT_EQ(prep().preparation.unpaired, r.error.empty()) << app().fullLog;
  }
  EXPECT_EQ(world->pc().paired(sim::scannerID), r.pairedAfter);
  EXPECT_FALSE(app().busy);
  drive.reset();
  world.reset();
  EXPECT_EQ(sim::ledgerReport(), "");
}

INSTANTIATE_TEST_SUITE_P(faults, pairingMatrix, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<pairRow>& i) { return std::string(i.param.name); });

}  // namespace

std::vector<std::string> pairingMatrixFaults() {
  std::vector<std::string> names;
  for (const pairRow& r : rows) names.insert(names.end(), r.faults.begin(), r.faults.end());
  return names;
}

}  // namespace tavo::test
