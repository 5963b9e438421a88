#pragma once
// A fresh application on the headless Ui, on a manual clock pinned to a known local time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/events.h"
#include "app/handle.h"
#include "app/state.h"
#include "app/wall.h"
#include "base/clock.h"
#include "headless/ui.h"

namespace tavo {

// 2025-12-25 09:05:07 local.
inline constexpr civilTime fixtureTime{2025, 12, 25, 9, 5, 7};

struct world {
  ManualClock clk;
  ScopedClock scoped{clk};
  headlessUi ui;
  bool isReady = true;
  bool isPaired = true;
  std::vector<std::string> calls;  // hooks of other parts that ran

  world() {
    while (uiEvents().tryTake()) {
    }
    pinWallClock(clk.now(), fixtureTime);
    resetApp(ui);
    auto& h = app().hooks;
    h.ready = [this] { return isReady; };
    h.paired = [this] { return isPaired; };
    h.version = [] { return std::string("V1.2.3"); };
    h.repeatHID = [this] { calls.push_back("repeatHID"); };
    h.handlePairEvent = [this](const uiEvent& e) { calls.push_back("pair:" + e.kind); };
  }
  ~world() {
    unpinWallClock();
    while (uiEvents().tryTake()) {
    }
  }

  // Page 2 with a finished search whose rows are `rows` (the first one picked when pick >= 0).
  void page2(const std::vector<device>& rows, int pick = 0) {
    auto& s = app();
    s.currentPage = 2;
    for (const auto& d : rows) {
      ui.comboAdd(ctl::bleList, d.Label());
      s.bleDevices.push_back(d);
    }
    if (pick >= 0) {
      ui.pick(ctl::bleList, pick);
      s.bleListPicked = true;
    }
  }

  std::string log() const { return app().fullLog; }
  bool logged(const std::string& line) const { return app().fullLog.find(line) != std::string::npos; }
};

inline device scanner(uint64_t address = 0xAABBCCDDEEFF, std::string name = "TAVO", bool ota = true) {
  return device{.Address = address, .Name = std::move(name), .RSSI = -60, .OTA = ota, .AddressType = 0};
}

inline pairedDevice confirmedLE(const std::string& mac = "aa:bb:cc:dd:ee:ff", std::string name = "TAVO") {
  return pairedDevice{.ID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-" + mac, .Name = std::move(name), .Transport = "BLE"};
}

struct shell : ::testing::Test, world {};

}  // namespace tavo
