// Two updates in one process at the same time, each its own session against a scanner of its own:
// nothing of one road reaches the other.

#include <gtest/gtest.h>

#include "app/session.h"
#include "headless/driver.h"
#include "headless/ui.h"
#include "sim/rt/gtest.h"
#include "sim/world/world.h"
#include "support/update.h"

namespace tavo {
namespace {

struct sessions : sim::simTest {
  test::scratchDir dir;
};

TEST_F(sessions, TwoUpdatesRunAtOnceEachOnItsOwnRoad) {
  sim::worldSetup w = sim::standardWorld();
  sim::addScanners(w, 2);
  sim::simWorld world(std::move(w), env.clock());
  const std::vector<uint8_t> image = test::testImage(20000);
  const std::string file = dir.file("fw.bin", image);

  const uint64_t address[2] = {sim::scannerAddressOf(0), sim::scannerAddressOf(1)};
  headlessUi ui[2];
  appDriver drive[2] = {appDriver(ui[0]), appDriver(ui[1])};
  updateReport report[2];
  for (int k = 0; k < 2; ++k) drive[k].prepared(sim::confirmedScannerAt(address[k]), world.setup().version);

  // Each session on a UI thread of its own, as a station runs them.
  std::vector<std::function<void()>> runs;
  for (int k = 0; k < 2; ++k)
    runs.push_back([&, k] {
      updateScript s{.firmware = file, .search = false};
      s.target = device{
          .Address = address[k], .Name = sim::scannerName, .RSSI = -58, .OTA = true, .AddressType = addressRandom};
      report[k] = runUpdate(drive[k], s);
    });
  runTogether(std::move(runs));

  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const updateReport& r = report[k];
    ASSERT_TRUE(r.done);
    EXPECT_FALSE(r.err) << r.err->text;
    EXPECT_TRUE(world.module(address[k]).flashEquals(image));
    const std::string& log = drive[k].session.app.fullLog;
    const std::string mine = device{.Address = address[k]}.MAC(), theirs = device{.Address = address[1 - k]}.MAC();
    EXPECT_NE(log.find("--- OTA start: [OTA] TAVO S | " + mine), std::string::npos) << log;
    EXPECT_EQ(log.find(theirs), std::string::npos) << "the other unit's lines reached this log:\n" << log;
  }
  // At the same time: each started before the other was done.
  EXPECT_LT(report[0].startedAt, report[1].doneAt);
  EXPECT_LT(report[1].startedAt, report[0].doneAt);
  EXPECT_EQ(world.ble().liveSubscriptions(), 0);
}

}  // namespace
}  // namespace tavo
