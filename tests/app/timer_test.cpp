// The timer resolution of an update: raised as the OTA worker starts and lowered on every way
// out, recorded by the simulated platform behind the program's own hooks, over the standard world
// with faults of the catalogue.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/events.h"
#include "headless/driver.h"
#include "headless/ui.h"
#include "sim/rt/env.h"
#include "sim/rt/ledger.h"
#include "sim/rt/runtime.h"
#include "sim/world/faults.h"
#include "sim/world/world.h"
#include "support/update.h"

namespace tavo {
namespace {

using calls = std::vector<sim::timerPeriodCall>;
const calls raised = {{true, 1}};
const calls raisedAndLowered = {{true, 1}, {false, 1}};

struct wayOut {
  const char* name;
  std::vector<std::string> faults;
  bool succeeds = false;
  bool alarm = false;
  bool hangsForGood = false;  // the worker is still inside Windows when the program may close
};

void PrintTo(const wayOut& w, std::ostream* os) { *os << w.name; }

const wayOut ways[] = {
    {"Success", {}, true},
    {"FailsBeforeConnecting", {"device-absent"}},
    {"FailsMidWrite", {"stall"}},
    {"AlarmThenTheHungCallReturns", {"hang"}, false, true},
    {"AlarmWithAWorkerThatNeverReturns", {"lookup-never-returns"}, false, true, true},
};

struct timerPeriods : ::testing::TestWithParam<wayOut> {
  sim::simEnv env;
  test::scratchDir dir;
  headlessUi ui;
};

TEST_P(timerPeriods, RaisedForTheUpdateAndLoweredOnEveryWayOut) {
  const wayOut& w = GetParam();
  sim::worldSetup setup = sim::standardWorld();
  sim::instantLink(setup);
  ASSERT_TRUE(sim::applyFaults(setup, w.faults));
  auto world = std::make_unique<sim::simWorld>(std::move(setup), env.clock());
  auto drive = std::make_unique<appDriver>(ui);
  drive->prepared(sim::confirmedScanner(), world->setup().version);

  updateScript s{.firmware = dir.file("fw.bin", test::testImage(5000)), .search = false};
  s.target = device{
      .Address = sim::scannerAddress, .Name = sim::scannerName, .RSSI = -58, .OTA = true, .AddressType = addressRandom};
  calls atAlarm;
  drive->onRecord = [&](const uiRecord& r) {
    if (std::holds_alternative<ev::otaPreflightTimeout>(r.event)) atAlarm = sim::timerPeriodCalls();
  };
  const updateReport r = runUpdate(*drive, s);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.alarm, w.alarm);
  EXPECT_EQ(r.done && !r.err, w.succeeds);
  if (w.alarm) {
    EXPECT_EQ(atAlarm, raised) << "the worker still waits inside Windows";
  }

  if (w.hangsForGood) {
    // The program may be closed now, with the resolution raised: Windows ends the request with the
    // process.
    ASSERT_FALSE(r.done);
    EXPECT_EQ(sim::timerPeriodCalls(), raised);
    EXPECT_EQ(sim::ledgerCount(sim::kind::timerPeriod), 1);
    // Should the call return after all, the worker lowers it on its way out.
    world->ble().releaseHangs();
    ASSERT_TRUE(drive->runUntil([&] { return drive->idle(); }, 1min));
  }
  EXPECT_EQ(sim::timerPeriodCalls(), raisedAndLowered);
  drive.reset();
  world.reset();
  EXPECT_EQ(env.leaks(), "");
}

INSTANTIATE_TEST_SUITE_P(ways, timerPeriods, ::testing::ValuesIn(ways),
                         [](const ::testing::TestParamInfo<wayOut>& i) { return std::string(i.param.name); });

// A period Windows refuses is not ended, and the update runs on at the default resolution.
TEST(timerPeriodRefused, IsNeverEndedAndTheUpdateStillRuns) {
  test::updateRun run({});
  sim::refuseTimerPeriods(true);
  const test::outcome o = run.run();
  EXPECT_EQ(o.error, "");
  EXPECT_TRUE(o.flashHoldsImage);
  EXPECT_EQ(sim::timerPeriodCalls(), raised);
  EXPECT_EQ(o.leaks, "");
}

}  // namespace
}  // namespace tavo
