#include "fixture.h"
#include "pairing/enumerate.h"
#include "winrt/iid.h"

namespace tavo {
namespace {

using rows = std::vector<pairedDevice>;
const std::string label = "SDK paired snapshot";

TEST_F(pairingTest, SnapshotRetriesWithPlainQueryAndKeepsNamedOrPairedRows) {
  sim::pcScenario s;
  s.bleSnapshot.aepNothing = true;
  s.devices = {bleDevice("BluetoothLE#a", "A", true), bleDevice("BluetoothLE#b", "B", false),
               bleDevice("BluetoothLE#c", "", false), bleDevice("BluetoothLE#d", "", true)};
  s.devices[1].staleInSnapshot = s.devices[2].staleInSnapshot = true;
  install(s);
  pairRows r = inRT([&] { return queryPairSnapshot(pairedFallbackFilter("BLE"), "BLE", label, log.sink()); });
  EXPECT_EQ(text(r.err), "<nil>");
  EXPECT_EQ(r.rows, (rows{{"BluetoothLE#a", "A", "BLE", false},
                          {"BluetoothLE#b", "B", "BLE", true},
                          {"BluetoothLE#d", "", "BLE", false}}));
  EXPECT_EQ(log.all(), (std::vector<std::string>{
                           "Windows BLE / SDK paired snapshot: AQS=(System.Devices.Aep.ProtocolId:=\"{bb7bb05e-5972-"
                           "42b5-94fc-76eaa7084d49}\") AND (System.Devices.Aep.IsPaired:=System.StructuredQueryType."
                           "Boolean#True)",
                           "Windows BLE / SDK paired snapshot: FindAllAsync(AEP): <nil>; retry AQS",
                           "Windows BLE / SDK paired snapshot: AEP count=4",
                           "Windows BLE / SDK paired snapshot: A; ID=BluetoothLE#a; IsPaired=true",
                           "Windows BLE / SDK paired snapshot: B; ID=BluetoothLE#b; IsPaired=false",
                           "Windows BLE / SDK paired snapshot: ; ID=BluetoothLE#c; IsPaired=false",
                           "Windows BLE / SDK paired snapshot: ; ID=BluetoothLE#d; IsPaired=true",
                           "Windows BLE / SDK paired snapshot: results=3",
                       }));
  EXPECT_EQ(pc->count("FindAllAsync(AQS) BLE"), 1);
}

TEST_F(pairingTest, SnapshotCollectsEndpointErrorsAndReadsTheRest) {
  sim::pcScenario s;
  s.devices = {bleDevice("BluetoothLE#a", "A", true), bleDevice("BluetoothLE#b", "B", true),
               bleDevice("BluetoothLE#c", "C", true), bleDevice("BluetoothLE#d", "D", true)};
  s.devices[0].kind = 3;  // a device node, not an association endpoint
  s.devices[3].isPairedResult = HRESULT(0x8000000E);
  s.bleSnapshot.failingItems = {1};
  install(s);
  pairRows r = inRT([&] { return queryPairSnapshot(protocolFilter("BLE"), "BLE", label, log.sink()); });
  EXPECT_EQ(text(r.err),
            "SDK paired snapshot endpoint 0: неверный DeviceInformation.Kind: 3\n"
            "SDK paired snapshot object 1: WinRT slot 6: HRESULT 0x80004005\n"
            "SDK paired snapshot endpoint 3: WinRT slot 6: HRESULT 0x8000000E");
  EXPECT_EQ(r.rows, (rows{{"BluetoothLE#c", "C", "BLE", false}}));
  EXPECT_TRUE(log.has("Windows BLE / SDK paired snapshot: ID=BluetoothLE#a; ERROR=неверный DeviceInformation.Kind: 3"));
  EXPECT_TRUE(log.has("Windows BLE / SDK paired snapshot: ID=BluetoothLE#d; ERROR=WinRT slot 6: HRESULT 0x8000000E"));
  EXPECT_TRUE(log.has("Windows BLE / SDK paired snapshot: results=1"));
}

// Each way an object of the snapshot cannot be read ends that object's row only, with its reason;
// the rest of the snapshot is read.
TEST_F(pairingTest, SnapshotNamesWhatEachUnreadableEndpointLacks) {
  sim::pcScenario s;
  s.devices = {bleDevice("", "Nameless", true),        bleDevice("BluetoothLE#i", "I", true),
               bleDevice("BluetoothLE#k", "K", true),  bleDevice("BluetoothLE#n", "N", true),
               bleDevice("BluetoothLE#p", "P", true),  bleDevice("BluetoothLE#q", "Q", true),
               bleDevice("BluetoothLE#ok", "Ok", true)};
  s.devices[1].idResult = HRESULT(0x80004005);
  s.devices[2].kindResult = HRESULT(0x8000000E);
  s.devices[3].noInformation2 = true;
  s.devices[4].pairingResult = HRESULT(0x80070005);
  s.devices[5].nullPairing = true;
  s.bleSnapshot.nullItems = {7};
  install(s);
  pairRows r = inRT([&] { return queryPairSnapshot(protocolFilter("BLE"), "BLE", label, log.sink()); });
  EXPECT_EQ(text(r.err),
            "SDK paired snapshot endpoint 0: Windows вернула пустой ID Bluetooth\n"
            "SDK paired snapshot endpoint 1: WinRT slot 6: HRESULT 0x80004005\n"
            "SDK paired snapshot endpoint 2: DeviceInformation.Kind: WinRT slot 6: HRESULT 0x8000000E\n"
            "SDK paired snapshot endpoint 3: IDeviceInformation2: WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)\n"
            "SDK paired snapshot endpoint 4: DeviceInformation.Pairing: WinRT slot 7: HRESULT 0x80070005\n"
            "SDK paired snapshot endpoint 5: DeviceInformation.Pairing: пустой интерфейс\n"
            "SDK paired snapshot object 7: <nil>");
  EXPECT_EQ(r.rows, (rows{{"BluetoothLE#ok", "Ok", "BLE", false}}));
  EXPECT_TRUE(log.has("Windows BLE / SDK paired snapshot: AEP count=8"));
  EXPECT_TRUE(log.has("Windows BLE / SDK paired snapshot: results=1"));
}

TEST_F(pairingTest, SnapshotWhoseSizeCannotBeReadHasNoRows) {
  sim::pcScenario s;
  s.devices = {bleDevice("BluetoothLE#a", "A", true)};
  s.bleSnapshot.sizeResult = HRESULT(0x80004005);
  install(s);
  pairRows r = inRT([&] { return queryPairSnapshot(protocolFilter("BLE"), "BLE", label, log.sink()); });
  EXPECT_EQ(text(r.err), "WinRT slot 7: HRESULT 0x80004005");
  EXPECT_TRUE(r.rows.empty());
  EXPECT_EQ(log.countPrefix("Windows BLE / SDK paired snapshot: AEP count="), 0);
}

TEST_F(pairingTest, SnapshotRefusesMoreThan4096Endpoints) {
  sim::pcScenario s;
  for (int i = 0; i < 4097; ++i) s.devices.push_back(bleDevice("BluetoothLE#" + std::to_string(i), "", true));
  install(s);
  pairRows r = inRT([&] { return queryPairSnapshot(protocolFilter("BLE"), "BLE", label, log.sink()); });
  EXPECT_EQ(text(r.err), "too many endpoints: 4097");
  EXPECT_TRUE(r.rows.empty());
  // 4096 are read.
  pc->edit([](sim::pcScenario& sc) { sc.devices.pop_back(); });
  r = inRT([&] { return queryPairSnapshot(protocolFilter("BLE"), "BLE", label, log.sink()); });
  EXPECT_EQ(text(r.err), "<nil>");
  EXPECT_EQ(r.rows.size(), 4096u);
}

TEST_F(pairingTest, SnapshotWhoseRetryFailsReportsTheRetry) {
  sim::pcScenario s;
  s.devices = {classicDevice("Bluetooth#k", "K", true)};
  s.classicSnapshot.aepError = HRESULT(0x80004005);
  s.classicSnapshot.aqsError = HRESULT(0x80070490);
  install(s);
  pairRows r = inRT([&] { return queryPairSnapshot(protocolFilter("Classic"), "Classic", label, log.sink()); });
  EXPECT_EQ(text(r.err), "FindAllAsync(AQS): WinRT async status 3, HRESULT 0x80070490");
  EXPECT_TRUE(r.rows.empty());
}

TEST_F(pairingTest, SelectorTextAndItsFailures) {
  sim::pcScenario s;
  s.classicSnapshot.selectorEmpty = true;
  s.bleSnapshot.selectorError = HRESULT(0x80070005);
  s.registerLEDeviceClass = true;
  install(s);
  inRT([&] {
    Result<std::string> classic = sdkPairSelector("BluetoothDevice", true, iid::IBluetoothDeviceStatics2);
    EXPECT_EQ(classic ? *classic : classic.error().text, "empty SDK AQS");
    Result<std::string> ble = sdkPairSelector("BluetoothLEDevice", true, iid::IBluetoothLEDeviceStatics2);
    EXPECT_EQ(ble ? *ble : ble.error().text, "WinRT slot 6: HRESULT 0x80070005");
    Result<std::string> none = sdkPairSelector("BluetoothLEDevice", true, iid::IBluetoothDeviceStatics2);
    EXPECT_EQ(none ? *none : none.error().text,
              "RoGetActivationFactory Windows.Devices.Bluetooth.BluetoothLEDevice: "
              "HRESULT 0x80004002 (E_NOINTERFACE)");
    return 0;
  });
}

TEST_F(pairingTest, ListingFallsBackToItsOwnPairedFilter) {
  sim::pcScenario s;
  s.devices = {bleDevice("BluetoothLE#a", "A", true)};
  s.registerLEDeviceClass = false;  // no selector class at all
  install(s);
  pairRows r = listBluetooth(log.sink());
  EXPECT_EQ(text(r.err), "<nil>");
  EXPECT_TRUE(log.has("Windows BLE / SDK paired snapshot: AQS=" + pairedFallbackFilter("BLE"))) << log.text();
  EXPECT_TRUE(log.has("Windows BLE / SDK paired snapshot: A; ID=BluetoothLE#a; IsPaired=true"));
  EXPECT_EQ(r.rows, (rows{{"BluetoothLE#a", "A", "BLE", false}}));
}

}  // namespace
}  // namespace tavo
