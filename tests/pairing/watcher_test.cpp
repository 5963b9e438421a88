#include "base/format.h"
#include "fixture.h"
#include "pairing/enumerate.h"
#include "pairing/list.h"

namespace tavo {
namespace {

using rows = std::vector<pairedDevice>;
using ev = sim::watcherEvent;

sim::pcScenario nearbyPair() {
  sim::pcScenario s;
  auto a = bleDevice("BluetoothLE#a", "A", false);
  a.nearby = true;
  s.devices = {a, bleDevice("BluetoothLE#b", "B", true), classicDevice("Bluetooth#c", "C", true)};
  return s;
}

pairRows watchBLE(pairingTest* t, logLines& log) {
  (void)t;
  return watchBluetooth("BLE", protocolFilter("BLE"), log.sink());
}

TEST_F(pairingTest, WatcherRunsItsWholeWindowAfterEnumerationCompleted) {
  auto s = nearbyPair();
  s.bleWatcher.completedAt = 2s;
  s.bleWatcher.events = {{ev::added, 5s, "BluetoothLE#late"}};  // after EnumerationCompleted, still taken
  install(s);
  pairRows r = inRT([&] { return watchBLE(this, log); });
  EXPECT_EQ(text(r.err), "<nil>");
  EXPECT_EQ(normalizePaired(r.rows), (rows{{"BluetoothLE#b", "B", "BLE", false},
                                           {"BluetoothLE#a", "A", "BLE", true},
                                           {"BluetoothLE#late", "", "BLE", true}}));
  EXPECT_GE(elapsed(), 10s);
  EXPECT_LT(elapsed(), 10s + 300ms);
  EXPECT_TRUE(
      log.has("Windows BLE / DeviceWatcher: AQS=System.Devices.Aep.ProtocolId:=\"{bb7bb05e-5972-42b5-94fc-"
              "76eaa7084d49}\""));
  EXPECT_TRUE(log.has("Windows BLE / DeviceWatcher: остановлен"));
  EXPECT_TRUE(log.has("Windows BLE / DeviceWatcher: A; ID=BluetoothLE#a; IsPaired=false"));
  EXPECT_TRUE(log.has("Windows BLE / DeviceWatcher: endpoints=3; results=3; completed=true")) << log.text();
}

TEST_F(pairingTest, WatcherWithoutEnumerationCompletedKeepsPartialRows) {
  auto s = nearbyPair();
  s.bleWatcher.completedAt = sim::never;
  install(s);
  pairRows r = inRT([&] { return watchBLE(this, log); });
  EXPECT_EQ(text(r.err), "DeviceWatcher enumeration timeout (partial results retained)");
  EXPECT_EQ(r.rows.size(), 2u);
  EXPECT_TRUE(log.has("Windows BLE / DeviceWatcher: endpoints=2; results=2; completed=false"));
}

TEST_F(pairingTest, AbortedWatcherEndsTheWindowEarly) {
  auto s = nearbyPair();
  s.bleWatcher.abortAt = 3s;
  install(s);
  pairRows r = inRT([&] { return watchBLE(this, log); });
  // Stop leaves an aborted watcher aborted, so the stop wait fails too.
  EXPECT_EQ(text(r.err), "DeviceWatcher status=5\nwatcher aborted (status=5)");
  EXPECT_TRUE(log.has("Windows BLE / DeviceWatcher.Stop: watcher aborted (status=5)"));
  EXPECT_EQ(r.rows.size(), 2u);
  EXPECT_LT(elapsed(), 3s + 200ms);
}

TEST_F(pairingTest, WatcherThatDoesNotStopIsReported) {
  auto s = nearbyPair();
  s.bleWatcher.stopHangs = true;
  install(s);
  pairRows r = inRT([&] { return watchBLE(this, log); });
  EXPECT_EQ(text(r.err), "watcher stop timeout (status=3)");
  EXPECT_TRUE(log.has("Windows BLE / DeviceWatcher.Stop: watcher stop timeout (status=3)"));
  EXPECT_EQ(r.rows.size(), 2u);
}

TEST_F(pairingTest, WatcherEventsUpdateReplaceAndRemove) {
  auto s = nearbyPair();
  s.bleWatcher.events = {
      {ev::updated, 1s, "BluetoothLE#a"},  {ev::added, 2s, "BluetoothLE#b"},    // a second Added replaces
      {ev::removed, 3s, "BluetoothLE#a"},  {ev::updated, 4s, "BluetoothLE#a"},  // gone: no Update any more
      {ev::removed, 4s, "BluetoothLE#zz"},
  };
  install(s);
  pairRows r = inRT([&] { return watchBLE(this, log); });
  EXPECT_EQ(text(r.err), "<nil>");
  EXPECT_EQ(r.rows, (rows{{"BluetoothLE#b", "B", "BLE", false}}));
  EXPECT_EQ(pc->count("Update BluetoothLE#a"), 1);
}

TEST_F(pairingTest, WatcherKeepsAtMost4096Endpoints) {
  sim::pcScenario s;
  for (int i = 0; i < 4097; ++i) s.bleWatcher.events.push_back({ev::added, 1s, "BluetoothLE#" + std::to_string(i)});
  s.bleWatcher.events.push_back({ev::added, 2s, "BluetoothLE#0"});  // known: still replaced
  install(s);
  pairRows r = inRT([&] { return watchBLE(this, log); });
  EXPECT_EQ(text(r.err), "<nil>");
  EXPECT_EQ(r.rows.size(), 4096u);
  EXPECT_TRUE(log.has("Windows BLE / DeviceWatcher: endpoints=4096; results=4096; completed=true"));
  EXPECT_EQ(std::count_if(r.rows.begin(), r.rows.end(), [](auto& d) { return d.ID == "BluetoothLE#4096"; }), 0);
}

// Every endpoint of a pass failing: the joined error keeps the first ones, the log says how many.
TEST_F(pairingTest, WatcherJoinsAtMost32Errors) {
  for (size_t n : {maxWatcherErrors, maxWatcherErrors + 8}) {
    sim::pcScenario s;
    for (size_t i = 0; i < n; ++i) {
      auto d = bleDevice("BluetoothLE#" + std::to_string(100 + i), "D", false);
      d.nearby = true;
      d.isPairedResult = HRESULT(0x80070005);
      s.devices.push_back(d);
    }
    install(s);
    logLines lines;
    pairRows r = inRT([&] { return watchBluetooth("BLE", protocolFilter("BLE"), lines.sink()); });
    EXPECT_TRUE(r.rows.empty());
    const std::string joined = text(r.err);
    EXPECT_EQ(size_t(std::count(joined.begin(), joined.end(), '\n')) + 1, maxWatcherErrors) << joined;
    EXPECT_EQ(lines.countPrefix("Windows BLE / DeviceWatcher: ID="), int(n));
    const std::string capLine = fmt("Windows BLE / DeviceWatcher: ошибок: %d; в итоговую ошибку вошли первые 32", n);
    EXPECT_EQ(lines.has(capLine), n > maxWatcherErrors) << lines.text();
  }
}

TEST_F(pairingTest, WatcherRegistrationAndStartFailures) {
  struct Case {
    std::function<void(sim::watcherScript&)> script;
    std::string err;
  } cases[] = {
      {[](auto& w) { w.refuseHandler = 8; },
       "DeviceWatcher event 8: WinRT slot 8: HRESULT 0x80004002 (E_NOINTERFACE); "
       "rejected=[00000003-0000-0000-c000-000000000046]"},
      {[](auto& w) { w.startError = HRESULT(0x8007001F); }, "DeviceWatcher.Start: WinRT slot 17: HRESULT 0x8007001F"},
      {[](auto& w) { w.createError = HRESULT(0x80070005); }, "CreateWatcher(AEP): WinRT slot 9: HRESULT 0x80070005"},
  };
  for (auto& c : cases) {
    auto s = nearbyPair();
    c.script(s.bleWatcher);
    install(s);
    pairRows r = inRT([&] { return watchBLE(this, log); });
    EXPECT_EQ(text(r.err), c.err);
    EXPECT_TRUE(r.rows.empty());
    pc.reset();
    EXPECT_EQ(env.leaks(), "") << c.err;
  }
}

}  // namespace
}  // namespace tavo
