#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/handle.h"
#include "app/pairing_flow.h"
#include "app/preparation_flow.h"
#include "app/session.h"
#include "sim/pairing/devices.h"
#include "sim/rt/gtest.h"
#include "headless/driver.h"
#include "headless/ui.h"
#include "winrt/runtime.h"

namespace tavo {
namespace {

const std::string scannerID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-aa:bb:cc:dd:ee:ff";
const std::string mouseID = "Bluetooth#Bluetooth00:1a:7d:da:71:13-00:11:22:33:44:55";

// The same road on the simulated Windows: the real listing, pairing and unpairing code.
struct simRoad : sim::simTest {
  headlessUi ui;
  appDriver drive{ui};

  // The UI timer until cond holds (at most five simulated minutes).
  void pump(const std::function<bool()>& cond) { ASSERT_TRUE(drive.runUntil(cond, 5min)); }

  appState& app() { return drive.session.app; }
  prepState& prep() { return drive.session.prep; }

  void runUntilIdle() {
    pump([&] { return !app().busy; });
    pump([&] { return drive.session.workers->running() == 0; });
    drive.session.workers->joinEnded();
  }

  int rowOf(const std::string& id) {
    for (size_t i = 0; i < prep().pairList.size(); ++i)
      if (prep().pairList[i].ID == id) return int(i);
    return -1;
  }
};

TEST_F(simRoad, PairedInWindowsConfirmedThenUnpaired) {
  sim::pcScenario world;
  world.devices.push_back(sim::simDevice{.id = mouseID, .name = "Mouse", .transport = "Classic", .paired = true});
  world.devices.push_back(sim::simDevice{.id = scannerID, .name = "TAVO Scanner", .transport = "BLE", .nearby = true});
  sim::simPC pc(world, env.clock());

  showPage(drive.session, 1);
  startPairList(drive.session, true);
  runUntilIdle();
  ASSERT_GE(rowOf(scannerID), 0) << app().fullLog;
  EXPECT_TRUE(prep().pairList[size_t(rowOf(scannerID))].Unpaired);
  EXPECT_EQ(ui.at(ctl::pairList).selection, -1);

  // Paired through the Windows settings, then "Поиск": the new pairing is proposed.
  pc.edit([](sim::pcScenario& s) {
    for (auto& d : s.devices)
      if (d.id == scannerID) d.paired = true;
  });
  onCommand(drive.session, ctl::pairSearch, note::clicked);
  runUntilIdle();
  int row = rowOf(scannerID);
  ASSERT_GE(row, 0);
  EXPECT_EQ(ui.at(ctl::pairList).selection, row) << app().fullLog;
  EXPECT_EQ(ui.text(ctl::pairStatus), "Найдено новое сопряжение. Проверьте выбор и подтвердите сканер.");

  ui.answers.push_back(button::yes);
  onCommand(drive.session, ctl::confirmPair, note::clicked);
  runUntilIdle();
  ASSERT_TRUE(prep().preparation.paired) << app().fullLog;
  EXPECT_EQ(pc.count("PairAsync"), 0);  // an existing pairing is verified, never re-done
  EXPECT_EQ(pc.count("Custom.PairAsync"), 0);

  ui.at(ctl::versionField).text = "V1.2.3";
  onCommand(drive.session, ctl::versionField, note::editChanged);
  onCommand(drive.session, ctl::recordVersion, note::clicked);
  onCommand(drive.session, ctl::advance, note::clicked);
  runUntilIdle();
  ASSERT_TRUE(prep().preparation.unpaired) << app().fullLog;
  EXPECT_FALSE(pc.paired(scannerID));
  EXPECT_TRUE(pc.paired(mouseID));
  EXPECT_EQ(pc.count("UnpairAsync"), 1);

  ui.answers.push_back(button::yes);
  onCommand(drive.session, ctl::advance, note::clicked);
  EXPECT_EQ(app().currentPage, 2);
  EXPECT_TRUE(ready(drive.session));
}

TEST_F(simRoad, NearbyScannerPairedFromTheList) {
  sim::pcScenario world;
  world.devices.push_back(sim::simDevice{.id = scannerID,
                                         .name = "TAVO Scanner",
                                         .transport = "BLE",
                                         .nearby = true,
                                         .requests = {sim::pairingRequest{}}});
  sim::simPC pc(world, env.clock());

  showPage(drive.session, 1);
  startPairList(drive.session, true);
  runUntilIdle();
  ASSERT_EQ(rowOf(scannerID), 0) << app().fullLog;
  ui.pick(ctl::pairList, 0);
  onCommand(drive.session, ctl::pairList, note::selChange);
  EXPECT_EQ(ui.text(ctl::confirmPair), "Выбрать / сопрячь");

  ui.answers.push_back(button::no);  // not an existing connection: pair it
  onCommand(drive.session, ctl::confirmPair, note::clicked);
  runUntilIdle();
  ASSERT_TRUE(prep().preparation.paired) << app().fullLog;
  EXPECT_TRUE(pc.paired(scannerID));
  EXPECT_EQ(pc.count("Custom.PairAsync"), 1);
  EXPECT_EQ(pc.count("Accept"), 1);
  pairedDevice now{.ID = scannerID, .Name = "TAVO Scanner", .Transport = "BLE"};
  EXPECT_EQ(ui.at(ctl::pairList).items[0], now.label());
  EXPECT_EQ(ui.at(ctl::pairList).selection, 0);
  EXPECT_EQ(ui.text(ctl::pairStatus), "Выбран: " + now.label());
}

}  // namespace
}  // namespace tavo
