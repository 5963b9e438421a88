#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/commands.h"
#include "app/handle.h"
#include "app/pairing_flow.h"
#include "app/preparation_flow.h"
#include "app/session.h"
#include "base/workers.h"
#include "sim/rt/gtest.h"
#include "headless/ui.h"
#include "headless/driver.h"
#include "sim/world/faults.h"
#include "sim/world/world.h"

namespace tavo {
namespace {

// The operator's whole road through the application logic, on the training world and the
// simulated clock.

sim::worldSetup world(const std::string& fault = "") {
  sim::worldSetup w = sim::standardWorld();
  if (fault.empty()) return w;
  const sim::faultEdit* f = sim::findFault(fault);
  EXPECT_NE(f, nullptr) << fault;
  if (f) f->apply(w);
  return w;
}
struct training : sim::simTest {
  headlessUi ui;
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("tavo_training_" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count()));
  std::vector<uint8_t> image = std::vector<uint8_t>(12288);
  std::string bin = (dir / "sample.bin").string();

  appDriver drive{ui};

  training() {
    std::filesystem::create_directories(dir);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + (i >> 9));
    std::ofstream(bin, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  ~training() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // The window's timer until cond holds.
  void pump(const std::function<bool()>& cond, Duration limit = 300s) {
    ASSERT_TRUE(drive.runUntil(cond, limit)) << app().fullLog;
  }
  void wait(Duration d) {
    const TimePoint end = clock().now() + d;
    pump([end] { return clock().now() >= end; });
  }
  appState& app() { return drive.session.app; }
  prepState& prep() { return drive.session.prep; }
  void idle() {
    pump([&] { return !app().busy; });
  }
  void click(int id) { drive.click(id); }
  bool logged(const std::string& t) { return app().fullLog.find(t) != std::string::npos; }
  int rowOf(const std::string& id) {
    for (size_t i = 0; i < prep().pairList.size(); ++i)
      if (prep().pairList[i].ID == id) return int(i);
    return -1;
  }

  // Start-up to the confirmed scanner, as the training build shows it: the baseline listing,
  // the scanner paired meanwhile, "Поиск" proposing it, the confirmation.
  void confirmScanner() {
    showPage(drive.session, 1);
    const TimePoint listed = clock().now();
    startPairList(drive.session, true);
    idle();
    ASSERT_GE(rowOf(sim::scannerID), 0);
    EXPECT_TRUE(prep().pairList[size_t(rowOf(sim::scannerID))].Unpaired);
    EXPECT_GE(prep().pairList.size(), 4u);
    wait(sim::standardWorld().pairsAfterListing - (clock().now() - listed) + 1s);
    click(ctl::pairSearch);
    idle();
    ASSERT_EQ(ui.at(ctl::pairList).selection, rowOf(sim::scannerID)) << app().fullLog;
    EXPECT_EQ(ui.text(ctl::pairStatus), "Найдено новое сопряжение. Проверьте выбор и подтвердите сканер.");
    ui.answers.push_back(button::yes);
    click(ctl::confirmPair);
    idle();
    ASSERT_TRUE(prep().preparation.paired) << app().fullLog;
  }

  // On through SX32, SX0F with its unpairing and SX00 to page 2.
  void toPage2(sim::simWorld& w) {
    confirmScanner();
    ui.at(ctl::versionField).text = "V2.0.7";
    onCommand(drive.session, ctl::versionField, note::editChanged);
    click(ctl::recordVersion);
    click(ctl::advance);
    idle();
    ASSERT_TRUE(prep().preparation.unpaired) << app().fullLog;
    EXPECT_FALSE(w.pc().paired(sim::scannerID));
    ui.answers.push_back(button::yes);
    click(ctl::advance);
    ASSERT_EQ(app().currentPage, 2);
  }

  // The search with the scanner preselected, the sample BIN, both questions answered Yes.
  void startUpdate() {
    click(ctl::bleSearch);
    idle();
    ASSERT_TRUE(app().bleListPicked) << app().fullLog;
    int pick = ui.at(ctl::bleList).selection;
    ASSERT_GE(pick, 0);
    EXPECT_EQ(app().bleDevices[size_t(pick)].Address, sim::scannerAddress);
    EXPECT_TRUE(app().bleDevices[size_t(pick)].OTA);
    EXPECT_GE(app().bleDevices.size(), 4u);
    ui.dialogAnswers.push_back({bin, 0});
    click(ctl::browse);
    ASSERT_TRUE(ui.enabled(ctl::startOTA));
    ui.answers = {button::yes, button::yes};
    click(ctl::startOTA);
    ASSERT_TRUE(app().busy);
  }
};

TEST_F(training, DefaultScenarioUpdatesTheModule) {
  sim::simWorld w(world(), env.clock());
  toPage2(w);
  startUpdate();
  const TimePoint started = clock().now();
  idle();
  EXPECT_TRUE(app().otaSucceeded) << app().fullLog;
  EXPECT_LT(clock().now() - started, 20s);
  EXPECT_TRUE(w.ble().module().flashEquals(image));
  ASSERT_TRUE(w.ble().module().reboot());
  EXPECT_TRUE(w.ble().module().reboot()->checksumMatched);
  EXPECT_TRUE(w.ble().errors().empty());
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.back().flags, mb::iconInformation);
  EXPECT_TRUE(logged("Передача завершена; REBOOT отправлен."));

  // A second cycle: after the return to step 1 the scanner pairs again after the listing.
  click(ctl::backToStart);
  idle();
  EXPECT_FALSE(w.pc().paired(sim::scannerID));
  wait(30s);
  EXPECT_TRUE(w.pc().paired(sim::scannerID));
}

TEST_F(training, StallScenarioLeavesFlashTouched) {
  sim::simWorld w(world("stall"), env.clock());
  toPage2(w);
  startUpdate();
  idle();
  EXPECT_FALSE(app().otaSucceeded);
  EXPECT_TRUE(app().flashTouched);
  EXPECT_GT(w.ble().module().erasedPages(), 0);
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.back().flags, mb::iconError);
  EXPECT_NE(ui.boxes.back().text.find("Flash мог быть стерт или записан частично."), std::string::npos)
      << ui.boxes.back().text;
  EXPECT_TRUE(logged("ОШИБКА: запись 0x"));
  EXPECT_FALSE(ui.visible(ctl::repeatSX00));
}

// A scanner with a resolvable private address advertises under another address once its pairing
// is removed (SX0F): the search does not see the address of step 1, and picking the new one
// brings the program's own question about a MAC that differs from step 1.
TEST_F(training, NewPrivateAddressAfterUnpairingIsQuestioned) {
  sim::simWorld w(world("resolvable-private-address"), env.clock());
  toPage2(w);
  ui.answers.push_back(button::no);  // "Вернуться к SX00…?": the operator stays on page 2
  click(ctl::bleSearch);
  idle();
  EXPECT_FALSE(app().bleListPicked);
  int fresh = -1;
  bool remembered = false;
  for (size_t i = 0; i < app().bleDevices.size(); ++i) {
    const device& d = app().bleDevices[i];
    if (d.Address == 0xD2A1B2C3D4E5 && d.OTA && !d.Remembered) fresh = int(i);
    if (d.Address == sim::scannerAddress && d.Remembered) remembered = true;
  }
  ASSERT_GE(fresh, 0) << app().fullLog;
  EXPECT_TRUE(remembered) << "the row of step 1 stays, for reference only";
  EXPECT_TRUE(logged("BLE: MAC из шага 1 не обнаружен. Строка справочная, запуск OTA по ней запрещён."));
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.back().text.rfind("Сканер из шага 1 не обнаружен.", 0), 0u) << ui.boxes.back().text;

  drive.pick(ctl::bleList, fresh);
  ui.dialogAnswers.push_back({bin, 0});
  click(ctl::browse);
  ASSERT_TRUE(ui.enabled(ctl::startOTA));
  ui.answers = {button::no};
  click(ctl::startOTA);
  EXPECT_EQ(ui.boxes.back().text,
            "MAC выбранного устройства отличается от шага 1.\nОжидался: C8:47:8C:1A:2B:3C\nОбнаружен: TAVO S | "
            "D2:A1:B2:C3:D4:E5\n\nПродолжайте только если точно убедились, что это тот же сканер.\nИспользовать этот "
            "адрес?");
  EXPECT_FALSE(app().busy);
}

TEST_F(training, HangScenarioRaisesTheWatchdog) {
  sim::worldSetup s = world("hang");
  EXPECT_GT(s.speed, 1);
  sim::simWorld w(std::move(s), env.clock());
  toPage2(w);
  startUpdate();
  const TimePoint started = clock().now();
  pump([&] { return app().watchdogFired; });
  EXPECT_GE(clock().now() - started, 35s);
  EXPECT_LT(clock().now() - started, 38s);
  EXPECT_TRUE(app().busy);
  EXPECT_TRUE(closeRequested(drive.session));
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.back().flags, mb::iconWarning);
  EXPECT_EQ(
      ui.boxes.back().text.rfind("Windows BLE не завершил операцию за 35 секунд.\nЭтап: Connect C8:47:8C:1A:2B:3C", 0),
      0u)
      << ui.boxes.back().text;
  const size_t boxes = ui.boxes.size();

  // The call returns later; the run is cancelled without touching flash and without a box.
  idle();
  EXPECT_TRUE(logged("ОШИБКА: подключение отменено по тайм-ауту"));
  EXPECT_FALSE(app().flashTouched);
  EXPECT_EQ(w.ble().module().erasedPages(), 0);
  EXPECT_EQ(ui.boxes.size(), boxes);
}

}  // namespace
}  // namespace tavo
