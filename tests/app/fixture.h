#pragma once
// A fresh session on the headless Ui, on a manual clock pinned to a known local time, with the
// platform answered by the test and the preparation complete.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/events.h"
#include "app/handle.h"
#include "app/session.h"
#include "app/wall.h"
#include "base/clock.h"
#include "headless/ui.h"
#include "support/scripted_ops.h"

namespace tavo {

// 2025-12-25 09:05:07 local.
inline constexpr civilTime fixtureTime{2025, 12, 25, 9, 5, 7};

// A preparation that has gone through every step (or, not ready, none).
inline preparation completePreparation(
    const std::string& id = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-aa:bb:cc:dd:ee:ff",
    const std::string& version = "V1.2.3") {
  preparation p;
  p.confirmPair(id);
  p.record(version);
  p.confirmClose();
  p.confirmUnpaired();
  p.confirmHID();
  return p;
}

struct world {
  ManualClock clk;
  ScopedClock scoped{clk};
  headlessUi ui;
  std::shared_ptr<test::scriptedOps> ops = std::make_shared<test::scriptedOps>();
  scannerSession session{frontEnd{.ui = &ui}, test::partsOf(ops)};

  world() {
    pinWallClock(clk.now(), fixtureTime);
    session.prep.preparation = completePreparation();
  }
  ~world() { unpinWallClock(); }

  appState& app() { return session.app; }
  prepState& prep() { return session.prep; }
  uiQueue& uiEvents() { return *session.events; }
  // The preparation complete, or not begun.
  void setReady(bool on) { session.prep.preparation = on ? completePreparation() : preparation{}; }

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

  std::string log() const { return session.app.fullLog; }
  bool logged(const std::string& line) const { return session.app.fullLog.find(line) != std::string::npos; }
};

inline device scanner(uint64_t address = 0xAABBCCDDEEFF, std::string name = "TAVO", bool ota = true) {
  return device{.Address = address, .Name = std::move(name), .RSSI = -60, .OTA = ota, .AddressType = 0};
}

inline pairedDevice confirmedLE(const std::string& mac = "aa:bb:cc:dd:ee:ff", std::string name = "TAVO") {
  return pairedDevice{
      .ID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-" + mac, .Name = std::move(name), .Transport = "BLE"};
}

struct shell : ::testing::Test, world {};

}  // namespace tavo
