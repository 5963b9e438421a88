#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/browse.h"
#include "app/commands.h"
#include "app/handle.h"
#include "app/launch.h"
#include "app/scan.h"
#include "app/state.h"
#include "app/wiring.h"
#include "app/workers.h"
#include "sim/ble/world.h"
#include "sim/rt/gtest.h"
#include "sim/world/headless.h"
#include "winrt/iid.h"

namespace tavo {
namespace {

constexpr uint64_t scannerAddress = 0xAABBCCDDEEFF;

sim::bleScenario oneScanner() {
  sim::bleScenario s;
  s.watcher.adverts.push_back(sim::advert{.at = 200ms, .every = 500ms, .address = scannerAddress, .name = "TAVO",
                                          .rssi = -55, .uuids = {otaServiceUUID}});
  s.devices.push_back(sim::gattPlan{.address = scannerAddress});
  return s;
}

// The search and the update through the shell, on the simulated Windows Bluetooth classes.
struct road : sim::simTest {
  headlessUi ui;
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("tavo_app_shell_road_" +
                               std::to_string(std::chrono::system_clock::now().time_since_epoch().count()));

  road() {
    while (uiEvents().tryTake()) {
    }
    resetApp(ui);
    auto& s = app();
    installPlatformHooks(s.hooks);
    s.hooks.ready = [] { return true; };
    s.hooks.version = [] { return std::string("V1"); };
    s.currentPage = 2;
    s.confirmedScanner = pairedDevice{.ID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-aa:bb:cc:dd:ee:ff",
                                      .Name = "TAVO", .Transport = "BLE"};
    std::filesystem::create_directories(dir);
  }
  ~road() override {
    pump([] { return runningWorkers() == 0; });
    joinEndedWorkers();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void pump(const std::function<bool()>& cond) {
    for (int i = 0; i < 20000 && !cond(); ++i) {
      clock().sleepFor(33ms);
      handleEvents();
    }
    ASSERT_TRUE(cond());
  }
  void settle() {
    pump([] { return !app().busy; });
    pump([] { return runningWorkers() == 0; });
  }
  bool logged(const std::string& t) { return app().fullLog.find(t) != std::string::npos; }
};

TEST_F(road, SearchChooseAndUpdate) {
  sim::bleWorld world(oneScanner());
  startScan();
  settle();
  ASSERT_EQ(app().bleDevices.size(), 1u) << app().fullLog;
  EXPECT_TRUE(app().bleListPicked);
  EXPECT_TRUE(app().bleDevices[0].OTA);

  std::vector<uint8_t> image(10000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i ^ (i >> 8));
  auto path = (dir / "fw.bin").string();
  {
    std::ofstream f(dir / "fw.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  ui.dialogAnswers.push_back({path, 0});
  onCommand(ctl::browse, note::clicked);
  ASSERT_TRUE(ui.enabled(ctl::startOTA));

  ui.answers = {button::yes};
  onCommand(ctl::startOTA, note::clicked);
  settle();
  EXPECT_TRUE(app().otaSucceeded) << app().fullLog;
  EXPECT_TRUE(world.module().flashEquals(image));
  EXPECT_TRUE(logged("Подготовка завершена: разрешено стирание Flash."));
  EXPECT_TRUE(world.errors().empty());
  EXPECT_EQ(world.liveSubscriptions(), 0);
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.back().flags, 64u);
}

}  // namespace
}  // namespace tavo
