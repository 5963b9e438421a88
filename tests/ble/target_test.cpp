#include <gtest/gtest.h>

#include "ble/target.h"

namespace tavo {
namespace {

constexpr uint64_t kAddr = 0xAABBCCDDEEFF;
const pairedDevice kConfirmed{"BluetoothLE#BluetoothLE00:1a:7d:da:71:13-aa:bb:cc:dd:ee:ff", "TAVO S", "BLE"};

TEST(PreparedBLEAddress, Cases) {
  struct Case {
    pairedDevice p;
    uint64_t want;
  } cases[] = {
      {kConfirmed, kAddr},
      {{"bluetoothle#bluetoothle00:1a:7d:da:71:13-AA:BB:CC:DD:EE:FF", "", "BLE"}, kAddr},
      {{"BLUETOOTHLE#BLUETOOTHLE00:1a:7d:da:71:13-00:00:00:00:00:01", "", "BLE"}, 1},
      {{kConfirmed.ID, "", "Classic"}, 0},
      {{kConfirmed.ID, "", "ble"}, 0},
      {{"BluetoothLE#Other00:1a:7d:da:71:13-aa:bb:cc:dd:ee:ff", "", "BLE"}, 0},
      {{"BluetoothLE#BluetoothLE00:1a:7d:da:71:13-aa:bb:cc:dd:ee", "", "BLE"}, 0},
      {{"BluetoothLE#BluetoothLE00:1a:7d:da:71:13-aa:bb:cc:dd:ee:ff:00", "", "BLE"}, 0},
      {{"BluetoothLE#BluetoothLE00:1a:7d:da:71:13-aa:bb:cc:dd:ee:f", "", "BLE"}, 0},
      {{"BluetoothLE#BluetoothLE00:1a:7d:da:71:13-00:00:00:00:00:00", "", "BLE"}, 0},
      {{"BluetoothLE#BluetoothLE00:1a:7d:da:71:13-zz:bb:cc:dd:ee:ff", "", "BLE"}, 0},
      {{"BluetoothLE#BluetoothLEaa:bb:cc:dd:ee:ff", "", "BLE"}, 0},
  };
  for (auto& c : cases) EXPECT_EQ(preparedBLEAddress(c.p), c.want) << c.p.ID << " " << c.p.Transport;
}

TEST(Stage4Rows, ExpectedSeenIsPreselectedAndNamedOnlyWhenUnnamed) {
  struct Case {
    std::string advertised;
    std::string shown;
  } cases[] = {{"", "TAVO S"}, {"TAVO S-2", "TAVO S-2"}};
  for (const auto& c : cases) {
    std::vector<device> result = {{1, "other", -30}, {kAddr, c.advertised, -60, true, 0}};
    auto r = stage4Rows(result, kConfirmed);
    EXPECT_EQ(r.preselected, 1) << c.advertised;
    ASSERT_EQ(r.rows.size(), 2u) << c.advertised;
    EXPECT_EQ(r.rows[1].Name, c.shown);
    EXPECT_EQ(result[1].Name, c.advertised);  // the search result is not changed
  }
}

TEST(Stage4Rows, ExpectedMissingIsRememberedNotPreselected) {
  auto r = stage4Rows({{1, "other", -30}}, kConfirmed);
  EXPECT_EQ(r.preselected, -1);
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[1], (device{kAddr, "TAVO S", 0, false, 2, true}));
}

TEST(Stage4Rows, NoExpectedAddress) {
  auto r = stage4Rows({{1, "other", -30}}, pairedDevice{"x", "y", "Classic"});
  EXPECT_EQ(r.preselected, -1);
  EXPECT_EQ(r.rows.size(), 1u);
}

TEST(ResolveBLEDevice, Cases) {
  const std::vector<device> rows = {{kAddr, "S", -50, true, 1}, {0x010203040506, "", -70, false, 0}};
  struct Case {
    int index;
    std::string text;
    std::string err;
    device want;
  } cases[] = {
      {1, "ignored", "", rows[1]},
      {-1, "  " + rows[1].Label() + " ", "", rows[1]},
      {-1, "aa-bb-cc-dd-ee-ff", "", rows[0]},
      {5, "AA:BB:CC:DD:EE:FF", "", rows[0]},
      {-1, "11 22 33 44 55 66", "", device{0x112233445566, "", 0, false, 2, false}},
      {-1, "aabbccddeef", "выберите BLE-устройство или введите MAC из 12 hex-цифр", {}},
      {-1, "", "выберите BLE-устройство или введите MAC из 12 hex-цифр", {}},
      {-1, "zzzzzzzzzzzz", "некорректный MAC", {}},
      {-1, "000000000000", "некорректный MAC", {}},
      {-1, "ЖЖЖЖЖЖЖЖЖЖЖЖ", "некорректный MAC", {}},
  };
  for (auto& c : cases) {
    auto r = resolveBLEDevice(rows, c.index, c.text);
    if (c.err.empty()) {
      ASSERT_TRUE(r) << c.text << ": " << r.error().text;
      EXPECT_EQ(*r, c.want) << c.text;
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().text, c.err) << c.text;
    }
  }
}

}  // namespace
}  // namespace tavo
