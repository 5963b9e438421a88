// The application's own update road on both link models takes exactly the time of the bound that
// its waits allow: a wait added anywhere on the way of a frame fails here, not only in the
// benchmark.

#include <gtest/gtest.h>

#include "headless/driver.h"
#include "sim/rt/env.h"
#include "sim/world/faults.h"
#include "sim/world/world.h"
#include "support/update.h"

namespace tavo::sim {
namespace {

constexpr size_t imageSize = 5000;  // 2 pages, 22 data frames at MTU 247

struct timedRun {
  bool ok = false;
  TimePoint first{}, last{};          // the procedure's first progress record and its last
  std::vector<TimePoint> dataFrames;  // each data frame's progress record
  eventGrid events;                   // the connection's, as they were
};

timedRun updateOn(worldSetup w) {
  test::scratchDir dir;
  const std::vector<uint8_t> image = test::testImage(imageSize);
  const std::string file = dir.file("fw.bin", image);
  timedRun out;
  simEnv env(simEnv::withSimClock);
  simWorld world(std::move(w), env.clock());
  {
    headlessUi ui;
    appDriver d(ui);
    d.prepared(confirmedScanner(), world.setup().version);
    d.onRecord = [&](const uiRecord& r) {
      const auto* told = std::get_if<ev::reported>(&r.event);
      const auto* e = told ? std::get_if<otaProgress>(&told->fact) : nullptr;
      if (!e) return;
      if (e->stage == updateStage::prepare && out.first == TimePoint{}) out.first = r.at;
      if (e->stage == updateStage::write && e->total > 0) out.dataFrames.push_back(r.at);
      if (e->percent == 100) out.last = r.at;
    };
    updateScript s{.firmware = file, .search = false};
    s.target =
        device{.Address = scannerAddress, .Name = scannerName, .RSSI = -58, .OTA = true, .AddressType = addressRandom};
    const updateReport r = runUpdate(d, s);
    out.ok = r.done && !r.err && world.module().flashEquals(image) && world.ble().errors().empty();
  }
  out.events = world.ble().connectionEvents(scannerAddress);
  return out;
}

const updateShape shape{framesOf(imageSize, 247).pages, framesOf(imageSize, 247).writes};

TEST(updateBound, LatencyModelRunsAtItsBound) {
  for (Duration interval : {Duration(7500us), Duration(15ms), Duration(30ms)}) {
    worldSetup w = standardWorld();
    intervalLink(w, interval);
    const timedRun r = updateOn(std::move(w));
    ASSERT_TRUE(r.ok) << interval;
    EXPECT_EQ(r.last - r.first, latencyBound(shape, interval, 2 * interval)) << interval;
    // Each data frame: its write seen complete, its answer, the 5 ms pause.
    const Duration frame = std::max(seenComplete(interval), 2 * interval) + writePause;
    for (size_t i = 1; i < r.dataFrames.size(); ++i)
      EXPECT_EQ(r.dataFrames[i] - r.dataFrames[i - 1], frame) << interval;
  }
}

TEST(updateBound, ConnectionEventsRunAtTheirBound) {
  struct eventCase {
    const char* name;
    std::vector<intervalStep> intervals;
    bool windows11;
    Duration frame;  // a data frame once the interval settled
  } cases[] = {
      {"7.5 ms", {{7500us}}, false, 15ms},
      {"15 ms", {{15ms}}, false, 30ms},
      {"30 ms", {{30ms}}, false, 60ms},
      {"Windows 10, 60 then 30 ms", windowsIntervals(30ms), false, 60ms},
      {"Windows 11, 60 then 15 ms on request", windowsIntervals(50ms), true, 30ms},
  };
  for (const eventCase& c : cases) {
    worldSetup w = standardWorld();
    connectionEventLink(w, {.intervals = c.intervals, .phase = 1250us, .mtuAfterEvents = 4, .eraseTime = 10ms});
    if (c.windows11) windows11(w);
    const timedRun r = updateOn(std::move(w));
    ASSERT_TRUE(r.ok) << c.name;
    const Duration bound = eventBound(shape, r.events, r.first, {.answerTime = 0ms, .eraseTime = 10ms});
    EXPECT_EQ(r.last - r.first, bound) << c.name;
    if (c.intervals.size() == 1) {
      EXPECT_EQ(bound, fixedIntervalBound(shape, c.intervals[0].interval, r.events.after(r.first) - r.first, 0ms, 10ms))
          << c.name;
    }
    ASSERT_GE(r.dataFrames.size(), 2u);
    EXPECT_EQ(r.dataFrames.back() - r.dataFrames[r.dataFrames.size() - 2], c.frame) << c.name;
  }
}

}  // namespace
}  // namespace tavo::sim
