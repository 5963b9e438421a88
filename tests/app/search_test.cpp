#include <gtest/gtest.h>

#include <mutex>

#include "app/actions.h"
#include "app/commands.h"
#include "app/handle.h"
#include "app/scan.h"
#include "app/state.h"
#include "base/workers.h"
#include "headless/driver.h"
#include "headless/ui.h"
#include "sim/rt/clock.h"
#include "fixture.h"

namespace tavo {
namespace {

struct search : ::testing::Test {
  simClock clk;
  ScopedClock scoped{clk};
  headlessUi ui;
  std::shared_ptr<test::scriptedOps> ops = std::make_shared<test::scriptedOps>();
  scannerSession session{frontEnd{.ui = &ui}, test::partsOf(ops)};
  std::mutex mu;
  std::vector<std::pair<Duration, TimePoint>> passes;  // length and start of every scan
  std::vector<scanResult> results;                     // answered in turn
  std::vector<std::string> ring;

  search() {
    auto& s = app();
    session.prep.preparation = completePreparation();
    s.currentPage = 2;
    s.confirmedScanner = pairedDevice{
        .ID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-aa:bb:cc:dd:ee:ff", .Name = "TAVO", .Transport = "BLE"};
    session.front.bleSearchStarted = [this](TimePoint) { ring.push_back("started"); };
    session.front.bleSearchEnded = [this](bool completed, TimePoint) {
      ring.push_back(completed ? "completed" : "ended");
    };
    ops->onScan = [this](Duration d, const LogSink&) {
      scanResult r;
      {
        std::lock_guard lk(mu);
        passes.push_back({d, clock().now()});
        if (!results.empty()) {
          r = results.front();
          results.erase(results.begin());
        }
      }
      clock().sleepFor(d);
      return r;
    };
  }
  ~search() override {
    pump([this] { return runningWorkers() == 0; });
    session.workers->joinEnded();
  }
  appState& app() { return session.app; }
  int runningWorkers() { return session.workers->running(); }
  void pump(const std::function<bool()>& cond) { ASSERT_TRUE(tickUntil(session, cond, 165s)); }
  bool logged(const std::string& s) { return app().fullLog.find(s) != std::string::npos; }
};

const device seen{.Address = 0xAABBCCDDEEFF, .Name = "TAVO", .RSSI = -50, .OTA = true, .AddressType = 0};
const device stranger{.Address = 0x112233445566, .Name = "X", .RSSI = -80, .OTA = false, .AddressType = 1};

TEST_F(search, FoundAtOncePreselectsTheScanner) {
  results = {scanResult{{seen}, std::nullopt}};
  ui.comboAdd(ctl::bleList, "old row");
  app().bleDevices.push_back(stranger);
  onCommand(session, ctl::bleSearch, note::clicked);
  EXPECT_TRUE(app().busy);
  EXPECT_TRUE(app().bleDevices.empty());
  EXPECT_TRUE(ui.at(ctl::bleList).items.empty());
  EXPECT_FALSE(ui.enabled(ctl::bleSearch));
  EXPECT_EQ(ui.text(ctl::statusLine), "Поиск BLE-устройств");
  EXPECT_TRUE(logged("  Поиск BLE (active scan), шаг 4. Предыдущий сканер: TAVO\r\n"));
  EXPECT_TRUE(logged("  Ожидаемый MAC из шага 1: AA:BB:CC:DD:EE:FF\r\n"));
  EXPECT_FALSE(closeRequested(session));

  pump([this] { return !app().busy; });
  EXPECT_TRUE(app().bleListPicked);
  EXPECT_EQ(app().bleDevices.size(), 1u);
  EXPECT_EQ(ring, (std::vector<std::string>{"started", "completed"}));
  std::lock_guard lk(mu);
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].first, 5s);
}

TEST_F(search, MissingScannerTriggersTheLongerPassAndMergesBoth) {
  results = {scanResult{{stranger}, std::nullopt}, scanResult{{seen}, std::nullopt}};
  startScan(session);
  pump([this] { return !app().busy; });
  EXPECT_TRUE(logged("BLE: сканер не найден или поиск неполный. Повторный активный поиск (10 с).\r\n"));
  EXPECT_EQ(app().bleDevices.size(), 2u);
  EXPECT_TRUE(app().bleListPicked);
  EXPECT_EQ(ui.text(ctl::statusLine), "Найдено: 2. Сканер из шага 1 выбран.");
  std::lock_guard lk(mu);
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[1].first, 10s);
  EXPECT_EQ(passes[1].second - passes[0].second, 6s);  // the first pass and a pause of one second
}

TEST_F(search, FailedFirstPassCountsNoMoreOnceTheSecondSucceeds) {
  results = {scanResult{{}, makeError("BLE: адаптер занят")}, scanResult{{seen}, std::nullopt}};
  startScan(session);
  pump([this] { return !app().busy; });
  EXPECT_TRUE(logged("  BLE: первый проход: BLE: адаптер занят\r\n"));
  EXPECT_FALSE(logged("Ошибка поиска"));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(search, RefusedWhileBusyOrNotReady) {
  app().busy = true;
  startScan(session);
  app().busy = false;
  session.prep.preparation = {};
  startScan(session);
  EXPECT_EQ(runningWorkers(), 0);
  EXPECT_TRUE(app().fullLog.empty());
}

}  // namespace
}  // namespace tavo
