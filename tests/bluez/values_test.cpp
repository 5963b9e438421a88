// What BlueZ's objects say, read as the program's own rows, codes and payloads.

#include <gtest/gtest.h>

#include "bluez/values.h"

namespace tavo::bluez {
namespace {

using sdbus::Variant;

properties deviceProps(std::string address) { return {{"Address", Variant(std::move(address))}}; }

TEST(BlueZValues, DeviceRowFromProperties) {
  properties p = deviceProps("C8:47:8C:1A:2B:3C");
  p["Name"] = Variant(std::string("TAVO S"));
  p["RSSI"] = Variant(int16_t(-58));
  p["AddressType"] = Variant(std::string("random"));
  p["UUIDs"] =
      Variant(std::vector<std::string>{"00001800-0000-1000-8000-00805f9b34fb", "02F00000-0000-0000-0000-00000000FE00"});
  std::optional<device> d = deviceRow(p);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Address, 0xC8478C1A2B3Cu);
  EXPECT_EQ(d->Name, "TAVO S");
  EXPECT_EQ(d->RSSI, -58);
  EXPECT_EQ(d->AddressType, addressRandom);
  EXPECT_TRUE(d->OTA);  // the UUID in upper case is still the OTA service
  EXPECT_FALSE(d->Remembered);
  EXPECT_EQ(d->Label(), "[OTA] TAVO S | C8:47:8C:1A:2B:3C | -58 dBm");
}

TEST(BlueZValues, DeviceRowWithoutWhatBlueZLeftOut) {
  // No name, no RSSI (btvirt's advertisements carry none), no type, other UUIDs only.
  properties p = deviceProps("00:AA:01:01:00:01");
  p["UUIDs"] = Variant(std::vector<std::string>{"02f00000-0000-0000-0000-00000000fe01"});
  std::optional<device> d = deviceRow(p);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Name, "");
  EXPECT_EQ(d->RSSI, rssiUnknown);
  EXPECT_EQ(d->AddressType, addressUnspecified);
  EXPECT_FALSE(d->OTA);
  p["AddressType"] = Variant(std::string("public"));
  EXPECT_EQ(deviceRow(p)->AddressType, addressPublic);
}

TEST(BlueZValues, DeviceRowNeedsAReadableAddress) {
  EXPECT_FALSE(deviceRow({}));
  for (const char* bad :
       {"", "C8:47:8C:1A:2B", "C8-47-8C-1A-2B-3C", "C8:47:8C:1A:2B:3G", "C8:47:8C:1A:2B:3C:", "00:00:00:00:00:00"})
    EXPECT_FALSE(deviceRow(deviceProps(bad))) << bad;
  // An Address of another type is no address.
  EXPECT_FALSE(deviceRow({{"Address", Variant(uint64_t(1))}}));
  // A property of the wrong type is left out, not misread.
  properties p = deviceProps("C8:47:8C:1A:2B:3C");
  p["RSSI"] = Variant(int32_t(-58));
  p["Name"] = Variant(uint32_t(7));
  EXPECT_EQ(deviceRow(p)->RSSI, rssiUnknown);
  EXPECT_EQ(deviceRow(p)->Name, "");
}

TEST(BlueZValues, ChangedPropertiesFoldIn) {
  properties known = deviceProps("C8:47:8C:1A:2B:3C");
  known["RSSI"] = Variant(int16_t(-70));
  known["Name"] = Variant(std::string("TAVO S"));
  mergeProperties(known, {{"RSSI", Variant(int16_t(-50))}}, {"Name"});
  EXPECT_EQ(deviceRow(known)->RSSI, -50);
  EXPECT_EQ(deviceRow(known)->Name, "");
}

TEST(BlueZValues, OnlyAdvertisedDataIsEvidenceOfAnAdvertisement) {
  // BlueZ sets RSSI again from the first advertisement of each discovery; a connection's changes
  // (Connected, ServicesResolved, the UUIDs of the GATT database, the name read from it) say
  // nothing about the air.
  for (const char* heard : {"RSSI", "TxPower", "ManufacturerData", "ServiceData", "AdvertisingFlags"})
    EXPECT_TRUE(advertisementEvidence({{heard, Variant(int16_t(0))}})) << heard;
  for (const char* not_heard : {"Connected", "ServicesResolved", "UUIDs", "Name", "Alias", "Paired"})
    EXPECT_FALSE(advertisementEvidence({{not_heard, Variant(true)}})) << not_heard;
}

TEST(BlueZValues, Paths) {
  EXPECT_EQ(*adapterPath("hci0"), "/org/bluez/hci0");
  EXPECT_EQ(*adapterPath("hci12"), "/org/bluez/hci12");
  // Only hciN: the name becomes an object path, and must not reach another object.
  for (const char* bad : {"", "hci", "hci0/dev_00", "../hci0", "hci-1", "HCI0", "hci0 ", "hci1234"}) {
    Result<std::string> p = adapterPath(bad);
    ASSERT_FALSE(p) << bad;
    EXPECT_EQ(p.error().code, errc::invalidInput);
  }
  EXPECT_EQ(devicePath("/org/bluez/hci0", 0xC8478C1A2B3C), "/org/bluez/hci0/dev_C8_47_8C_1A_2B_3C");
  EXPECT_EQ(devicePath("/org/bluez/hci0", 0x0000000000AB), "/org/bluez/hci0/dev_00_00_00_00_00_AB");
  EXPECT_TRUE(within("/org/bluez/hci0/dev_A/service0010", "/org/bluez/hci0/dev_A"));
  EXPECT_TRUE(within("/org/bluez/hci0", "/org/bluez/hci0"));
  EXPECT_FALSE(within("/org/bluez/hci01/dev_A", "/org/bluez/hci0"));  // another adapter
  EXPECT_FALSE(within("/org/bluez", "/org/bluez/hci0"));
}

TEST(BlueZValues, UUIDs) {
  EXPECT_EQ(otaServiceText(), "02f00000-0000-0000-0000-00000000fe00");
  EXPECT_EQ(otaTXText(), "02f00000-0000-0000-0000-00000000ff01");
  EXPECT_EQ(otaRXText(), "02f00000-0000-0000-0000-00000000ff02");
  EXPECT_TRUE(sameUUID("02F00000-0000-0000-0000-00000000FF01", otaTXText()));
  EXPECT_FALSE(sameUUID("02f00000-0000-0000-0000-00000000ff0", otaTXText()));
  EXPECT_FALSE(sameUUID(otaRXText(), otaTXText()));
}

TEST(BlueZValues, PayloadAsTheWindowsLinkComputesIt) {
  struct row {
    int mtu;
    int payload;
  };
  for (const row r : {row{23, 11}, row{13, 1}, row{247, 235}, row{517, 235}, row{246, 234}})
    EXPECT_EQ(*payloadOf(r.mtu), r.payload) << r.mtu;
  for (int mtu : {12, 0}) {
    Result<int> p = payloadOf(mtu);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().text, "недопустимый ATT MTU " + std::to_string(mtu));
  }
}

TEST(BlueZValues, ErrorCodesByName) {
  struct row {
    const char* name;
    errc code;
  };
  for (const row r :
       {row{"org.bluez.Error.NotConnected", errc::linkLost}, row{"org.bluez.Error.NotReady", errc::unreachable},
        row{"org.bluez.Error.NotPermitted", errc::accessDenied},
        row{"org.bluez.Error.NotAuthorized", errc::accessDenied}, row{"org.bluez.Error.DoesNotExist", errc::notFound},
        row{"org.bluez.Error.InvalidArguments", errc::invalidInput}, row{"org.bluez.Error.Failed", errc::platform},
        row{"org.bluez.Error.InProgress", errc::platform},
        row{"org.freedesktop.DBus.Error.ServiceUnknown", errc::unreachable},
        row{"org.freedesktop.DBus.Error.AccessDenied", errc::accessDenied},
        row{"org.freedesktop.DBus.Error.UnknownObject", errc::notFound},
        row{"org.freedesktop.DBus.Error.NoReply", errc::timedOut},
        row{"org.freedesktop.DBus.Error.Timeout", errc::timedOut}, row{"", errc::platform},
        row{"org.bluez.Error.NotConnectedAtAll", errc::platform}})
    EXPECT_EQ(codeOf(r.name), r.code) << r.name;
  Error e = callError("Device1.Connect", "org.bluez.Error.Failed", "le-connection-abort-by-local");
  EXPECT_EQ(e.text, "Device1.Connect: le-connection-abort-by-local (org.bluez.Error.Failed)");
  EXPECT_EQ(e.code, errc::platform);
  EXPECT_EQ(callError("StartNotify", "org.bluez.Error.NotConnected", "").text,
            "StartNotify: org.bluez.Error.NotConnected");
}

TEST(BlueZValues, TheAdapterMustBeThereAndPowered) {
  managedObjects objects;
  Status missing = adapterReady(objects, "/org/bluez/hci0");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, errc::notFound);
  EXPECT_EQ(missing.error().text, "адаптер Bluetooth hci0 не найден (bluetoothctl list)");
  objects[sdbus::ObjectPath("/org/bluez/hci0")][adapterInterface]["Powered"] = Variant(false);
  Status off = adapterReady(objects, "/org/bluez/hci0");
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().code, errc::unreachable);
  EXPECT_EQ(off.error().text, "адаптер Bluetooth hci0 выключен: включите его (bluetoothctl power on) и повторите");
  objects[sdbus::ObjectPath("/org/bluez/hci0")][adapterInterface]["Powered"] = Variant(true);
  EXPECT_TRUE(adapterReady(objects, "/org/bluez/hci0"));
  EXPECT_FALSE(adapterReady(objects, "/org/bluez/hci1"));
}

}  // namespace
}  // namespace tavo::bluez
