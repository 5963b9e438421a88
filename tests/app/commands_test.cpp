#include <gtest/gtest.h>
#include <set>

#include "app/commands.h"
#include "app/actions.h"
#include "app/controls.h"
#include "app/layout.h"
#include "fixture.h"

namespace tavo {
namespace {

using window = shell;

// The window stays while a search runs; Windows' shutdown is not held back for it: stopping a
// search costs nothing, and the log says so.
TEST_F(window, ClosingWhileASearchRunsIsRefusedUntilItsResult) {
  app().currentPage = 2;
  app().busy = true;
  EXPECT_FALSE(closeRequested(session));
  EXPECT_TRUE(endSessionAllowed(session));
  EXPECT_NE(app().fullLog.find("  Windows завершает работу: Flash модуля не изменялась, остановка сейчас ничего не "
                               "стоит — завершение разрешено.\r\n"),
            std::string::npos)
      << app().fullLog;
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Операция выполняется. Дождитесь завершения, не закрывайте приложение.");
  EXPECT_EQ(ui.boxes[0].flags, 48u);

  uiEvents().post(ev::scanDone{});
  handleEvents(session);
  EXPECT_TRUE(closeRequested(session));
  EXPECT_TRUE(endSessionAllowed(session));
}

TEST_F(window, AfterAWatchdogAlarmClosingWorksAlthoughBusy) {
  app().busy = true;
  app().watchdogFired = true;
  EXPECT_TRUE(closeRequested(session));
  EXPECT_TRUE(endSessionAllowed(session));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(window, CommandsRunOnlyUnderTheirConditions) {
  struct {
    const char* name;
    int id, note;
    int page;
    bool busy, paired, succeeded;
    command want;
  } cases[] = {
      {"search", 101, note::clicked, 2, false, true, false, command::startScan},
      {"search, other note", 101, note::selChange, 2, false, true, false, command::none},
      {"list picked", 102, note::selChange, 2, false, true, false, command::bleListPicked},
      {"list sel ok", 102, note::selEndOk, 2, false, true, false, command::bleListPicked},
      {"list typed", 102, note::editChange, 2, false, true, false, command::bleListTyped},
      {"list closed", 102, note::closeUp, 2, false, true, false, command::bleListTyped},
      {"list cancelled", 102, note::selEndCancel, 2, false, true, false, command::bleListTyped},
      {"clear", 107, note::clicked, 2, false, true, false, command::clearLog},
      {"clear, busy", 107, note::clicked, 2, true, true, false, command::none},
      {"version edit", 109, note::editChanged, 1, false, true, false, command::refreshVersionInput},
      {"version edit, page 2", 109, note::editChanged, 2, false, true, false, command::none},
      {"bluetooth settings", 119, note::clicked, 1, false, true, false, command::openBluetoothSettings},
      {"bluetooth settings, busy", 119, note::clicked, 1, true, true, false, command::none},
      {"pair list", 120, note::selChange, 1, false, false, false, command::refreshPrep},
      {"pair list, paired", 120, note::selChange, 1, false, true, false, command::none},
      {"pair search, page 2", 121, note::clicked, 2, false, true, false, command::none},
      {"back", 122, note::clicked, 2, false, true, true, command::returnToPrep},
      {"back, not succeeded", 122, note::clicked, 2, false, true, false, command::none},
      {"back, busy", 122, note::clicked, 2, true, true, true, command::none},
      {"repeat SX00", 123, note::clicked, 2, true, true, false, command::repeatHID},
      {"save", 106, note::clicked, 1, true, true, false, command::saveLog},
      {"unknown", 999, note::clicked, 1, false, true, false, command::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app().currentPage = c.page;
    app().busy = c.busy;
    prep().preparation = c.paired ? completePreparation() : preparation{};
    app().otaSucceeded = c.succeeded;
    EXPECT_EQ(commandFor(session, c.id, c.note), c.want);
  }
}

TEST_F(window, LinksOpenThroughTheShellAndFailuresAreBoxed) {
  // This build sets no deployment targets: their buttons hide and open nothing.
  const auto& d = deploymentSettings();
  ASSERT_TRUE(d.helpURL.empty() && d.mailLink.empty() && d.pairingURL.empty());
  refresh(session);
  for (int key : {ctl::helpLink, ctl::mailLink, ctl::pairInstructions}) {
    EXPECT_FALSE(linkTargetSet(key));
    EXPECT_FALSE(ui.visible(key)) << key;
    showControl(session, key, true);
    EXPECT_FALSE(ui.visible(key)) << key;
  }
  EXPECT_TRUE(linkTargetSet(ctl::bluetoothSettings));
  onCommand(session, 114, note::clicked);
  onCommand(session, 115, note::clicked);
  onCommand(session, 117, note::clicked);
  onCommand(session, 119, note::clicked);
  EXPECT_EQ(ui.links, (std::vector<std::string>{"ms-settings:bluetooth"}));
  EXPECT_TRUE(ui.boxes.empty());
  ui.linkAnswer = 2;  // file not found
  onCommand(session, 119, note::clicked);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Не удалось открыть ссылку Windows.");
  EXPECT_EQ(ui.boxes[0].flags, 48u);
}

TEST_F(window, TimerDrainsTheQueueThenMovesTheRings) {
  std::vector<std::string> order;
  session.front.updateSearchRings = [&](TimePoint t) {
    EXPECT_EQ(t, clk.now());
    order.push_back(app().fullLog.empty() ? "rings" : "rings after log");
  };
  session.poster().log("x");
  onTimer(session);
  EXPECT_EQ(order, std::vector<std::string>{"rings after log"});
}

TEST_F(window, StartLineNamesTheProgramAndTheSteps) {
  logStart(session);
  EXPECT_EQ(app().fullLog,
            "09:05:07  SORNVAL TAVO OTA UPGRADE v1.1.6. Подготовка: сопряжение → SX32 → SX0F → удаление связи → SX00 "
            "→ BLE.\r\n");
}

TEST(layout, ControlTableIsConsistent) {
  std::set<int> keys;
  int page2Save = 0;
  for (const auto& c : controlTable()) {
    EXPECT_TRUE(keys.insert(c.key).second) << c.key;
    EXPECT_TRUE(c.id == 0 ? c.key >= 1000 : c.key == c.id || c.id == 106) << c.key;
    EXPECT_GE(c.page, 0);
    EXPECT_LE(c.page, 2);
    if (c.id == 106 && c.page == 2) ++page2Save;
  }
  EXPECT_EQ(page2Save, 1);
  EXPECT_EQ(controlTable().size(), 48u);
  // At 120 DPI "Поиск BLE" sits at (798, 188), 268 x 63.
  auto scaled = [](int v, int dpi) { return (v * dpi + 48) / 96; };
  const auto* b = controlRowOf(ctl::bleSearch);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(scaled(b->x, 120), 798);
  EXPECT_EQ(scaled(b->y, 120), 188);
  EXPECT_EQ(scaled(b->w, 120), 268);
  EXPECT_EQ(scaled(b->h, 120), 63);
}

}  // namespace
}  // namespace tavo
