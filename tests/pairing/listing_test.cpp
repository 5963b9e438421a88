#include "fixture.h"
#include "pairing/enumerate.h"
#include "sim/rt/runtime.h"

namespace tavo {
namespace {

const std::string keyboardID = "Bluetooth#Bluetooth00:1a:7d:da:71:13-00:11:22:33:44:55";
const std::string scannerID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c8:47:8c:00:00:01";
const std::string nearbyID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c8:47:8c:00:00:02";
const std::string cachedID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c8:47:8c:00:00:03";

sim::pcScenario office() {
  sim::pcScenario s;
  s.devices.push_back(classicDevice(keyboardID, "Keyboard", true));
  s.devices.push_back(bleDevice(scannerID, "TAVO Scanner", true));
  auto nearby = bleDevice(nearbyID, "Nearby", false);
  nearby.nearby = true;
  s.devices.push_back(nearby);
  auto cached = bleDevice(cachedID, "Cached", true);
  cached.inSnapshot = false;  // only the Plug and Play tree knows this pairing
  s.devices.push_back(cached);
  s.cm.nodes = {sim::bthleNode("BTHLE\\DEV_C8478C000001\\7&1", scannerID),
                sim::bthleNode("BTHLE\\DEV_C8478C000003\\7&2", cachedID, false)};
  return s;
}

using rows = std::vector<pairedDevice>;

TEST_F(pairingTest, ListsEverySourceMerged) {
  install(office());
  pairRows r = listBluetooth(log.sink());
  EXPECT_EQ(text(r.err), "<nil>");
  EXPECT_EQ(r.rows, (rows{{cachedID, "Cached", "BLE", false},
                          {keyboardID, "Keyboard", "Classic", false},
                          {scannerID, "TAVO Scanner", "BLE", false},
                          {nearbyID, "Nearby", "BLE", true}}));
  EXPECT_TRUE(log.has("Windows: сопряжены Classic=1; BLE=2; доступны без сопряжения Classic=0; BLE=1; total=4"))
      << log.text();
  // The snapshot already knew the scanner as paired, so only the cached pairing is opened.
  EXPECT_EQ(pc->count("CreateFromIdAsync(AEP) "), 1);
  EXPECT_TRUE(log.has("Windows BLE / PnP: Cached; ID=" + cachedID + "; IsPaired=true"));
  // Two discovery windows of 10 s each, plus the short calls around them.
  EXPECT_GE(elapsed(), 20s);
  EXPECT_LT(elapsed(), 21s);
}

TEST_F(pairingTest, FailingSourcesKeepTheOthersAndTheirRows) {
  auto s = office();
  s.classicSnapshot.aepError = HRESULT(0x80004005);
  s.classicSnapshot.aqsError = HRESULT(0x80070005);
  s.cm.sizeResult = 0x1F;
  s.bleWatcher.completedAt = sim::never;
  install(s);
  pairRows r = listBluetooth(log.sink());
  EXPECT_EQ(text(r.err),
            "Classic / cached: FindAllAsync(AQS): WinRT async status 3, HRESULT 0x80070005\n"
            "BLE / PnP: CM_Get_Device_ID_List_SizeW: CR=0x1F\n"
            "BLE / discovery: DeviceWatcher enumeration timeout (partial results retained)");
  EXPECT_TRUE(
      log.has("Windows Classic / SDK paired snapshot: FindAllAsync(AEP): WinRT async status 3, HRESULT "
              "0x80004005; retry AQS"))
      << log.text();
  EXPECT_TRUE(log.has("Classic / cached: FindAllAsync(AQS): WinRT async status 3, HRESULT 0x80070005"));
  // Classic discovery still finds the keyboard; the BLE pass that never completed keeps its rows.
  EXPECT_EQ(r.rows, (rows{{keyboardID, "Keyboard", "Classic", false},
                          {scannerID, "TAVO Scanner", "BLE", false},
                          {nearbyID, "Nearby", "BLE", true}}));
}

TEST_F(pairingTest, EmptyWorldIsACompleteListing) {
  install({});
  pairRows r = listBluetooth(log.sink());
  EXPECT_EQ(text(r.err), "<nil>");
  EXPECT_TRUE(r.rows.empty());
}

TEST_F(pairingTest, RuntimeThatCannotStartFailsEverySource) {
  install(office());
  sim::enterSTA();
  pairRows r = listBluetooth(log.sink());
  sim::leaveSTA();
  EXPECT_TRUE(r.rows.empty());
  const std::string e = "RoInitialize(MTA): HRESULT 0x80010106";
  EXPECT_EQ(text(r.err), "Classic / cached: " + e + "\nBLE / cached: " + e + "\nBLE / PnP: " + e +
                             "\nClassic / discovery: " + e + "\nBLE / discovery: " + e);
}

}  // namespace
}  // namespace tavo
