#pragma once
// Page 1 of a fresh application on the headless Ui, with a scripted Windows Bluetooth behind the
// pairing workers.

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.h"
#include "app/events.h"
#include "app/handle.h"
#include "app/pairing_flow.h"
#include "app/preparation_flow.h"
#include "app/session.h"
#include "app/version_input.h"
#include "app/wall.h"
#include "support/scripted_ops.h"
#include "base/clock.h"
#include "prep/keyboard.h"
#include "headless/ui.h"

namespace tavo {

// What Windows knows and how it answers. The workers read it from their own threads.
struct scriptedWindows {
  std::mutex mu;
  std::vector<pairedDevice> devices;
  std::optional<Error> listErr;
  std::deque<pairOutcome> pairAnswers;    // empty: AlreadyPaired (3) or, for a pairing, Paired (0)
  std::deque<pairOutcome> unpairAnswers;  // empty: Unpaired (0)
  std::vector<std::string> calls;         // "list", "pair <ID> allow=<0|1>", "unpair <ID>"

  void add(const pairedDevice& d) {
    std::lock_guard lk(mu);
    devices.push_back(d);
  }
  std::vector<std::string> callList() {
    std::lock_guard lk(mu);
    return calls;
  }
  int count(const std::string& prefix) {
    int n = 0;
    for (const auto& c : callList()) n += c.rfind(prefix, 0) == 0;
    return n;
  }
};

inline const pairedDevice mouse{.ID = "BTHENUM#mouse-00:11:22:33:44:55", .Name = "Mouse", .Transport = "Classic"};
inline const pairedDevice keyboard{
    .ID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-11:22:33:44:55:66", .Name = "Keys", .Transport = "BLE"};
inline const pairedDevice scanner{
    .ID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-aa:bb:cc:dd:ee:ff", .Name = "TAVO Scanner", .Transport = "BLE"};

struct flow : ::testing::Test {
  ManualClock clk;
  ScopedClock scoped{clk};
  headlessUi ui;
  scriptedWindows win;
  std::vector<std::string> rings;  // ring hooks called: "pair+", "pair-", "pair=done", "ble-"
  int rtCalls = 0;
  std::shared_ptr<test::scriptedOps> ops = std::make_shared<test::scriptedOps>();
  std::unique_ptr<scannerSession> current;

  flow() {
    pinWallClock(clk.now(), civilTime{2025, 12, 25, 9, 5, 7});
    fresh();
  }

  scannerSession& session() { return *current; }
  appState& app() const { return current->app; }
  prepState& prep() const { return current->prep; }

  // A fresh session on the same window and the same Windows.
  void fresh() {
    if (current) waitForWorkers();
    ui.boxes.clear();
    frontEnd f{.ui = &ui};
    f.pairSearchStarted = [this](TimePoint) { rings.push_back("pair+"); };
    f.pairSearchEnded = [this](bool done, TimePoint) { rings.push_back(done ? "pair=done" : "pair-"); };
    f.bleSearchEnded = [this](bool, TimePoint) { rings.push_back("ble-"); };
    current = std::make_unique<scannerSession>(std::move(f), test::partsOf(ops));
    ops->onList = [this](const LogSink& log) {
      std::lock_guard lk(win.mu);
      win.calls.push_back("list");
      log("Windows Classic: snapshot");
      return pairRows{win.devices, win.listErr};
    };
    ops->onPair = [this](const pairedDevice& d, bool allow, const LogSink&) {
      std::lock_guard lk(win.mu);
      win.calls.push_back("pair " + d.ID + " allow=" + (allow ? "1" : "0"));
      if (!win.pairAnswers.empty()) {
        auto a = win.pairAnswers.front();
        win.pairAnswers.pop_front();
        return a;
      }
      for (auto& dev : win.devices)
        if (dev.ID == d.ID) dev.Unpaired = false;
      return pairOutcome{.status = allow ? 0 : 3};
    };
    ops->onUnpair = [this](const pairedDevice& d, const LogSink&) {
      std::lock_guard lk(win.mu);
      win.calls.push_back("unpair " + d.ID);
      if (!win.unpairAnswers.empty()) {
        auto a = win.unpairAnswers.front();
        win.unpairAnswers.pop_front();
        return a;
      }
      return pairOutcome{.status = 0};
    };
    ops->onWithRT = [this](const std::function<Status()>& body) {
      ++rtCalls;  // UI thread is waiting in settle(); the count is read only after it
      return body();
    };
  }
  ~flow() override {
    waitForWorkers();
    unpinWallClock();
  }

  // The scripted Windows answers at once: a worker only needs to be scheduled.
  void waitForWorkers() {
    while (current->workers->running() > 0) std::this_thread::yield();
    current->workers->joinEnded();
  }

  // Lets the running worker finish and the UI thread handle what it posted.
  void settle() {
    waitForWorkers();
    while (handleEvents(session()) > 0) {
    }
  }

  // Start-up: page 1, then the baseline listing.
  void start() {
    showPage(session(), 1);
    startPairList(session(), true);
    settle();
  }

  void click(int id) { onCommand(session(), id, note::clicked); }

  // The scanner answering SX32: US key positions arriving as key-downs for the version field,
  // with a layout whose virtual keys are not US ones; each accepted key-down becomes a WM_CHAR
  // that the edit control appends, followed by its EN_CHANGE.
  void scanVersion(const std::string& text) {
    for (char want : text) {
      bool typed = false;
      for (int shift = 0; shift < 2 && !typed; ++shift)
        for (uint8_t sc = 1; sc < 0x3A && !typed; ++sc) {
          if (usPhysicalChar(sc, false, shift, false, 0) != want) continue;
          keyStateFn keys = [shift](int k) { return int16_t(k == vk::Shift && shift ? 0x8000 : 0); };
          auto lParam = intptr_t(1 | (sc << 16));
          versionKeyAction a = versionKey(session(), true, kWMKeyDown, 0xDE, lParam, keys);
          ASSERT_TRUE(a.consumed && a.ch) << want;
          ui.at(ctl::versionField).text += *a.ch;
          onCommand(session(), ctl::versionField, note::editChanged);
          typed = true;
        }
      ASSERT_TRUE(typed) << want;
    }
    // The trailing Enter is swallowed.
    versionKeyAction enter =
        versionKey(session(), true, kWMKeyDown, vk::Return, intptr_t(1 | (0x1C << 16)), [](int) { return int16_t(0); });
    EXPECT_TRUE(enter.consumed && !enter.ch);
  }

  void typeVersion(const std::string& text) {
    ui.at(ctl::versionField).text = text;
    onCommand(session(), ctl::versionField, note::editChanged);
  }

  int indexOf(const pairedDevice& d) {
    for (size_t i = 0; i < prep().pairList.size(); ++i)
      if (prep().pairList[i].ID == d.ID) return int(i);
    return -1;
  }

  // Confirms `d`, already listed, through the paired-device question.
  void confirm(const pairedDevice& d) {
    ui.pick(ctl::pairList, indexOf(d));
    onCommand(session(), ctl::pairList, note::selChange);
    ui.answers.push_back(button::yes);
    click(ctl::confirmPair);
    settle();
  }

  // From start-up to P2: the scanner listed as paired, confirmed, version recorded.
  void toVersionRecorded() {
    win.add(scanner);
    start();
    confirm(scanner);
    scanVersion("1.2.3");
    click(ctl::recordVersion);
  }

  // On to page 2.
  void toPage2() {
    toVersionRecorded();
    click(ctl::advance);
    settle();
    ui.answers.push_back(button::yes);
    click(ctl::advance);
  }

  const std::string& text(int key) { return ui.at(key).text; }
  bool enabled(int key) { return ui.at(key).enabled; }
  bool visible(int key) { return ui.at(key).visible; }
  bool logged(const std::string& line) const { return app().fullLog.find(line) != std::string::npos; }
  int loggedTimes(const std::string& line) const {
    int n = 0;
    for (size_t i = 0; (i = app().fullLog.find(line, i)) != std::string::npos; i += line.size()) ++n;
    return n;
  }
  const shownBox& lastBox() { return ui.boxes.back(); }
};

}  // namespace tavo
