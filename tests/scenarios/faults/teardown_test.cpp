// A release call of the link's teardown that never returns: the operator still gets the true
// outcome within a bounded time, the log names the call, the window may close, and a new update of
// the same device is refused while Windows holds the old link.

#include <gtest/gtest.h>

#include <ostream>

#include "app/commands.h"
#include "app/launch.h"
#include "app/session.h"
#include "base/format.h"
#include "headless/driver.h"
#include "sim/rt/ledger.h"
#include "sim/world/faults.h"
#include "matrices.h"
#include "support/update.h"

namespace tavo::test {
namespace {

struct teardownRow {
  const char* fault;
  const char* call;  // the release call named in the log
};
// The case as a test listing names it.
void PrintTo(const teardownRow& p, std::ostream* os) { *os << p.fault; }

const teardownRow calls[] = {
    {"unsubscribe-hangs", "GattCharacteristic.remove_ValueChanged"},
    {"service-close-hangs", "GattDeviceService.Close"},
    {"maintain-off-hangs", "GattSession.MaintainConnection=false"},
    {"session-close-hangs", "GattSession.Close"},
    {"device-close-hangs", "BluetoothLEDevice.Close"},
};

const device scannerRow{
    .Address = sim::scannerAddress, .Name = sim::scannerName, .RSSI = -58, .OTA = true, .AddressType = addressRandom};

struct teardownHangs : ::testing::TestWithParam<std::tuple<teardownRow, bool>> {
  sim::simEnv env;
  scratchDir dir;
  headlessUi ui;
};

TEST_P(teardownHangs, OutcomeWithinTheLimit) {
  const auto& [row, erased] = GetParam();
  sim::worldSetup w = sim::standardWorld();
  sim::instantLink(w);
  std::vector<std::string> faults{row.fault};
  if (!erased) faults.push_back("base-short");  // the procedure fails before the first erase
  ASSERT_TRUE(sim::applyFaults(w, faults));
  auto world = std::make_unique<sim::simWorld>(std::move(w), env.clock());
  std::vector<uint8_t> image = testImage(5000);
  {
    appDriver d(ui);
    auto app = [&]() -> appState& { return d.session.app; };
    d.prepared(sim::confirmedScanner(), "V2.0.7");
    updateScript s{.firmware = dir.file("fw.bin", image), .search = false, .target = scannerRow};
    const updateReport r = runUpdate(d, s);
    ASSERT_TRUE(r.done) << app().fullLog;
    EXPECT_EQ(r.flashTouched, erased);
    EXPECT_EQ(r.err ? r.err->text : "", erased ? "" : "GET_STR_BASE: короткий ответ (7 байт)");
    // The procedure takes well under a second here; then at most the teardown's limit.
    EXPECT_LE(r.doneAt - r.startedAt, 1s + teardownLimit);
    EXPECT_GE(r.doneAt - r.startedAt, teardownLimit);
    EXPECT_NE(app().fullLog.find(
                  fmt("WinRT: освобождение GATT-ресурсов не завершилось за 5s: %s не вернул управление", row.call)),
              std::string::npos)
        << app().fullLog;
    ASSERT_FALSE(r.boxes.empty());
    EXPECT_EQ(r.boxes.back().flags, erased ? mb::iconInformation : mb::iconError) << r.boxes.back().text;
    EXPECT_FALSE(app().busy);
    EXPECT_TRUE(closeRequested(d.session)) << "the window may close";
    EXPECT_EQ(d.session.teardowns->pending(sim::scannerAddress), std::optional<std::string>(row.call));

    if (!erased) {
      // The operator tries again at once: refused while Windows holds the old link.
      app().bleDevices = {scannerRow};
      ui.comboAdd(ctl::bleList, scannerRow.Label());
      d.pick(ctl::bleList, 0);
      ui.dialogAnswers.push_back({s.firmware, 0});
      d.click(ctl::browse);
      const size_t shown = ui.boxes.size();
      d.click(ctl::startOTA);
      ASSERT_EQ(ui.boxes.size(), shown + 1);
      EXPECT_EQ(ui.boxes.back().text,
                std::string("Windows ещё не освободил предыдущее соединение с этим устройством.\n") +
                    "Зависший вызов: " + row.call + "\n\nПодождите и повторите или перезапустите программу.");
      EXPECT_FALSE(app().busy);
    }

    // The call returns at last: the teardown ends and the device is free again.
    world->ble().releaseHangs();
    ASSERT_TRUE(d.runUntil([&] { return d.session.workers->running() == 0; }, 1min));
    d.tick();  // the teardown's last lines
    EXPECT_EQ(d.session.teardowns->pending(sim::scannerAddress), std::nullopt);
    EXPECT_NE(app().fullLog.find("WinRT: освобождение GATT-ресурсов — завершено"), std::string::npos);
    EXPECT_EQ(world->ble().liveSubscriptions(), 0);
  }
  world.reset();
  EXPECT_EQ(sim::ledgerReport(), "");
}

INSTANTIATE_TEST_SUITE_P(faults, teardownHangs, ::testing::Combine(::testing::ValuesIn(calls), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<teardownRow, bool>>& i) {
                           std::string name = std::get<0>(i.param).fault;
                           std::erase(name, '-');
                           return name + (std::get<1>(i.param) ? "AfterErasing" : "BeforeErasing");
                         });

// An open that fails half-way (the notifications refused) and whose teardown then hangs: the
// teardown is bounded as every other one, and the next attempts are refused at once while Windows
// still holds that link, so the operator hears within seconds, not from the watchdog.
TEST(teardownOfAFailedOpen, BoundedAndTheNextAttemptsWait) {
  updateRun run({.faults = {"notify-refused", "service-close-hangs"}, .hangsLeftBehind = true});
  const outcome o = run.run();
  EXPECT_EQ(o.error, "Windows ещё не освободил предыдущее соединение: GattDeviceService.Close") << o.log;
  EXPECT_FALSE(o.flashTouched);
  EXPECT_EQ(o.alarms, 0);
  EXPECT_EQ(o.attempts, 3);
  EXPECT_GE(o.doneAt, teardownLimit);
  EXPECT_LE(o.doneAt, teardownLimit + 3s);
  EXPECT_NE(o.log.find("WinRT: освобождение GATT-ресурсов не завершилось за 5s: GattDeviceService.Close не вернул "
                       "управление"),
            std::string::npos)
      << o.log;
}

// The module drops the link once it restarts; the 10 s watch after REBOOT looks until its very end:
// a drop within its last poll interval (9.95 s into it) is seen, one after its end (10.05 s) is not.
TEST(rebootWatch, ItsLastPollCounts) {
  const struct {
    Duration drop;  // after REBOOT's write; the watch begins 150 ms after it
    bool confirmed;
  } rows[] = {{4s, true}, {10100ms, true}, {10200ms, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.drop.count());
    std::vector<fact::rebootWatched> watched;
    updateRun run({.edit = [&](sim::worldSetup& w) { sim::scanner(w).rebootDrop = r.drop; },
                   .seen =
                       [&](const uiRecord& rec) {
                         if (const auto* f = std::get_if<ev::reported>(&rec.event))
                           if (const auto* g = std::get_if<fact::rebootWatched>(&f->fact)) watched.push_back(*g);
                       }});
    const outcome o = run.run();
    EXPECT_EQ(o.error, "") << o.log;
    ASSERT_EQ(watched.size(), 1u) << o.log;
    EXPECT_EQ(watched[0].confirmed, r.confirmed) << watched[0].after.count();
  }
}

}  // namespace

std::vector<std::string> teardownMatrixFaults() {
  std::vector<std::string> names{"base-short"};
  for (const teardownRow& r : calls) names.push_back(r.fault);
  return names;
}

}  // namespace tavo::test
