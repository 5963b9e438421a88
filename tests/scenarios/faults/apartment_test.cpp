// The multithreaded apartment outlives everything of the program's that lives in it. The simulated
// combase counts the apartment's users (threads initialised in it, pins) and notes a misuse when
// the last one goes while a platform object or one of the program's delegates is alive: on Windows
// the apartment's DLLs may then be unloaded under the code such an object or delegate returns into.

#include <gtest/gtest.h>

#include <ostream>

#include "app/ops.h"
#include "app/session.h"
#include "headless/driver.h"
#include "sim/rt/ledger.h"
#include "sim/rt/runtime.h"
#include "sim/world/faults.h"
#include "support/update.h"
#include "winrt/delegate.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"

namespace tavo::test {
namespace {

enum class road { update, scanWithLateCallback };

struct apartmentRow {
  const char* name;
  road what;
  std::vector<std::string> faults;
  bool teardownHangs = false;  // the link's release hangs past the teardown limit
  bool pinned = false;         // the program's pin (CoIncrementMTAUsage) is in place
  std::string misuse;          // what the ledger reports at the end
};
// The case as a test listing names it.
void PrintTo(const apartmentRow& r, std::ostream* os) { *os << r.name; }

const apartmentRow rows[] = {
    {"NormalClose", road::update, {}, false, false, ""},
    {"CloseHungPastTheLimit", road::update, {"device-close-hangs"}, true, false, ""},
    {"FailedOpen", road::update, {"no-ota-service"}, false, false, ""},
    // Windows' thread pool still runs a Received callback when the pass's apartment ends: only
    // the pin keeps the apartment.
    {"ScanPassWithALateCallback", road::scanWithLateCallback, {}, false, true, ""},
    {"ScanPassWithALateCallbackUnpinned",
     road::scanWithLateCallback,
     {},
     false,
     false,
     "misuse: the multithreaded apartment ended with 1 delegate alive"},
};

const device scannerRow{
    .Address = sim::scannerAddress, .Name = sim::scannerName, .RSSI = -58, .OTA = true, .AddressType = addressRandom};

// The program's delegate for `handler`, as Windows holds it while it delivers an event.
void* liveDelegate(const guid& handler) {
  std::lock_guard lk(delegateLock());
  for (auto& [obj, d] : delegateRegistry())
    if (d.iid == handler) return obj;
  return nullptr;
}

struct apartments : ::testing::TestWithParam<apartmentRow> {
  sim::simEnv env;
  scratchDir dir;
  headlessUi ui;
};

TEST_P(apartments, NothingOfTheProgramsOutlivesTheMTA) {
  const apartmentRow& row = GetParam();
  if (row.pinned) {
    ASSERT_TRUE(pinMTA());
  }
  const int pins = row.pinned ? 1 : 0;
  sim::worldSetup w = sim::standardWorld();
  sim::instantLink(w);
  ASSERT_TRUE(sim::applyFaults(w, row.faults));
  auto world = std::make_unique<sim::simWorld>(std::move(w), env.clock());

  if (row.what == road::update) {
    appDriver d(ui);
    d.prepared(sim::confirmedScanner(), "V2.0.7");
    updateScript s{.firmware = dir.file("fw.bin", testImage(5000)), .search = false, .target = scannerRow};
    const updateReport r = runUpdate(d, s);
    ASSERT_TRUE(r.done) << d.session.app.fullLog;
    // The worker has left its apartment; a hung release keeps the teardown's own.
    EXPECT_EQ(sim::mtaUserCount(), pins + (row.teardownHangs ? 1 : 0));
    EXPECT_EQ(sim::ledgerReport().find("misuse"), std::string::npos) << sim::ledgerReport();
    if (row.teardownHangs) {
      EXPECT_TRUE(d.session.teardowns->pending(sim::scannerAddress));
      world->ble().releaseHangs();
    }
    ASSERT_TRUE(d.runUntil([&] { return d.session.workers->running() == 0; }, 1min));
    d.session.workers->joinEnded();
  } else {
    // Windows takes the handler up for a callback during the pass and lets it go only after the
    // pass ended; the callback itself comes in late.
    void* inFlight = nullptr;
    env.clock().after(2s, [&] {
      inFlight = liveDelegate(eventIIDs().watcherReceivedIID);
      if (inFlight) delAddRef(inFlight);
    });
    env.clock().after(12s, [&] {
      if (!inFlight) return;
      delInvoke(inFlight, nullptr, nullptr);
      delRelease(inFlight);
    });
    winrtLink ops;
    const scanResult found = ops.scan(
        10s, [](const std::string&) {}, nullptr);
    EXPECT_FALSE(found.err) << found.err->text;
    EXPECT_FALSE(found.devices.empty());
    EXPECT_NE(inFlight, nullptr) << "no Received handler was subscribed";
    env.clock().sleepFor(5s);
    EXPECT_EQ(liveDelegate(eventIIDs().watcherReceivedIID), nullptr);
  }
  EXPECT_EQ(sim::mtaUserCount(), pins) << "an apartment was left initialised";
  world.reset();
  EXPECT_EQ(sim::ledgerReport(), row.misuse);
  sim::ledgerClear();
}

INSTANTIATE_TEST_SUITE_P(roads, apartments, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<apartmentRow>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tavo::test
