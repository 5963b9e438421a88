#include <gtest/gtest.h>

#include "winrt/iid.h"

namespace tavo {
namespace {

TEST(Guid, ParseAndTextForm) {
  const guid u = G("00000000-0000-0000-c000-000000000046");
  EXPECT_EQ(u.A, 0u);
  EXPECT_EQ(u.B, 0u);
  EXPECT_EQ(u.C, 0u);
  EXPECT_EQ(u.D, (std::array<uint8_t, 8>{0xC0, 0, 0, 0, 0, 0, 0, 0x46}));
  EXPECT_EQ(u.String(), "00000000-0000-0000-c000-000000000046");
  const guid ota = G("02f00000-0000-0000-0000-00000000fe00");
  EXPECT_EQ(G(ota.String()), ota);
  EXPECT_EQ(*parseGuid("02F00000-0000-0000-0000-00000000FE00"), ota);
  EXPECT_EQ(*parseGuid("02f0000000000000000000000000fe00"), ota);
  EXPECT_EQ(*parseGuid("02-f0000000000000000000000000fe0-0"), ota);  // hyphens anywhere
}

TEST(Guid, MalformedTextIsRefused) {
  for (const char* bad : {"{00000000-0000-0000-c000-000000000046}", "00000000-0000-0000-c000-00000000004", "0",
                          "00000000-0000-0000-c000-0000000000466", "g0000000-0000-0000-c000-000000000046", ""}) {
    auto r = parseGuid(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().text, "invalid GUID");
  }
}

TEST(Guid, EveryFieldTakesPartInEquality) {
  const guid base = G("a6ac336f-f3d3-4297-8d6c-c81ea6623f40");
  guid g = base;
  g.D[7] ^= 1;
  EXPECT_NE(g, base);
  g = base;
  g.C ^= 1;
  EXPECT_NE(g, base);
  EXPECT_EQ(guidList(std::vector<guid>{}), "[]");
  EXPECT_EQ(guidList(std::vector<guid>{otaTXUUID, otaRXUUID}),
            "[02f00000-0000-0000-0000-00000000ff01 02f00000-0000-0000-0000-00000000ff02]");
}

TEST(EventIID, DerivesTheHandlerIIDs) {
  const EventIIDs& e = eventIIDs();
  EXPECT_EQ(e.pairingRequestedIID.String(), "fa65231f-4178-5de1-b2cc-03e22d7702b4");
  EXPECT_EQ(e.watcherAddedIID.String(), "03c5a07b-990c-5d09-b0b8-5734eaa38222");
  EXPECT_EQ(e.watcherUpdatedIID.String(), "906f1254-79ad-54fc-93c4-cdb99b437899");
  EXPECT_EQ(e.watcherReceivedIID.String(), "90eb4eca-d465-5ea0-a61c-033c8c5ecef2");
  EXPECT_EQ(e.watcherStoppedIID.String(), "9936a4db-dc99-55c3-9e9b-bf4854bd9eab");
  EXPECT_EQ(e.valueChangedIID.String(), "c1f420f6-6292-5760-a2c9-9ddf98683cfc");
  EXPECT_EQ(e.leDeviceEventIID.String(), "a90661e2-372e-5d1e-bbbb-b8a2ce0e7c4d");
  EXPECT_EQ(e.sessionStatusIID.String(), "0e1210f2-7b6f-543e-8adb-a61d34ab535d");
  EXPECT_TRUE(eventIIDSelfTest());
}

TEST(EventIID, OneCharacterOfTheSignatureChangesTheResult) {
  const std::string sender = classSignature("Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher",
                                            iid::IBluetoothLEAdvertisementWatcher);
  const std::string arg =
      classSignature("Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementReceivedEventArgs",
                     iid::IBluetoothLEAdvertisementReceivedEventArgs);
  EXPECT_EQ(eventIID(sender, arg), eventIIDs().watcherReceivedIID);
  std::string upper = sender;
  upper.replace(upper.find("a6ac336f"), 8, "A6AC336F");
  EXPECT_NE(eventIID(upper, arg), eventIIDs().watcherReceivedIID);
}

}  // namespace
}  // namespace tavo
