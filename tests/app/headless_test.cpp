#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "headless/driver.h"
#include "headless/ui.h"
#include "sim/rt/env.h"
#include "sim/rt/ledger.h"
#include "sim/world/faults.h"
#include "sim/world/world.h"
#include "support/update.h"

namespace tavo {
namespace {

// A test that forgets to say what the operator answers fails, whatever the box's default.
TEST(HeadlessUi, UnscriptedQuestionFailsTheTestAndGetsTheDefaultButton) {
  struct {
    uint32_t flags;
    int answer;
  } cases[] = {
      {mb::question, button::no},
      {mb::yesNo | mb::iconQuestion, button::yes},
      {mb::yesNoCancel | mb::iconWarning, button::yes},
      {mb::yesNoCancel | mb::iconWarning | mb::defButton2, button::no},
      {mb::yesNoCancel | mb::iconWarning | mb::defButton3, button::cancel},
  };
  for (const auto& c : cases) {
    headlessUi ui;
    int got = 0;
    EXPECT_NONFATAL_FAILURE(got = ui.messageBox("Продолжить?", c.flags), "without a scripted answer");
    EXPECT_EQ(got, c.answer) << c.flags;
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].flags, c.flags);
  }
}

TEST(HeadlessUi, ScriptedQuestionsAndPlainBoxes) {
  headlessUi ui;
  EXPECT_EQ(ui.messageBox("Готово.", mb::iconInformation), button::ok);  // nothing to answer
  ui.answers = {button::cancel};
  EXPECT_EQ(ui.messageBox("Q1", mb::yesNoCancel), button::cancel);
  ui.onBox = [](const shownBox& b) { return b.text == "Q2" ? button::yes : button::no; };
  EXPECT_EQ(ui.messageBox("Q2", mb::question), button::yes);
  EXPECT_EQ(ui.boxes.size(), 3u);
}

// A call inside Windows that never returns, not even after the watchdog's alarm: the road waits
// afterAlarm for the worker's completion and then ends without it, however long the call hangs.
TEST(HeadlessDriver, AHungCallEndsTheRoadSoonAfterTheAlarm) {
  sim::simEnv env;
  test::scratchDir dir;
  sim::worldSetup w = sim::standardWorld();
  sim::instantLink(w);
  ASSERT_TRUE(sim::applyFaults(w, std::vector<std::string>{"lookup-never-returns"}));
  auto world = std::make_unique<sim::simWorld>(std::move(w), env.clock());
  headlessUi ui;
  {
    appDriver d(ui);
    d.prepared(sim::confirmedScanner(), world->setup().version);
    updateScript s{.firmware = dir.file("fw.bin", test::testImage(5000)),
                   .search = false,
                   .target = device{.Address = sim::scannerAddress,
                                    .Name = sim::scannerName,
                                    .RSSI = -58,
                                    .OTA = true,
                                    .AddressType = addressRandom},
                   .afterAlarm = 20s};
    const updateReport r = runUpdate(d, s);
    EXPECT_FALSE(r.refused) << r.refused->text;
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.alarm);
    EXPECT_FALSE(r.done);
    EXPECT_LE(r.alarmAt - r.startedAt, 36s);
    const Duration waited = clock().now() - r.alarmAt;
    EXPECT_GE(waited, 20s);
    EXPECT_LE(waited, 20s + 66ms) << "the tick that took the alarm, and one past the wait, at most";
    EXPECT_TRUE(d.session.workers->running() > 0) << "the hung worker is left behind";
    // The test's world lets the call return, so that nothing outlives it.
    world->ble().releaseHangs();
    EXPECT_TRUE(d.runUntil([&] { return d.idle(); }, 10min));
  }
  world.reset();
  EXPECT_EQ(sim::ledgerReport(), "");
}

}  // namespace
}  // namespace tavo
