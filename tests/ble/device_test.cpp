#include <gtest/gtest.h>

#include "ble/device.h"

namespace tavo {
namespace {

constexpr uint64_t kAddr = 0xAABBCCDDEEFF;

TEST(Device, MAC) {
  EXPECT_EQ(device{kAddr}.MAC(), "AA:BB:CC:DD:EE:FF");
  EXPECT_EQ(device{1}.MAC(), "00:00:00:00:00:01");
}

TEST(Device, Label) {
  EXPECT_EQ((device{kAddr, "", -67, true}).Label(), "[OTA] Без имени | AA:BB:CC:DD:EE:FF | -67 dBm");
  EXPECT_EQ((device{kAddr, "S", 0, false, 2, true}).Label(), "S | AA:BB:CC:DD:EE:FF | MAC из шага 1 (не обнаружен)");
  EXPECT_EQ((device{kAddr, "TAVO", -40, false, 0}).Label(), "TAVO | AA:BB:CC:DD:EE:FF | -40 dBm");
}

TEST(Device, MergeKeepsNameOTAAndKnownAddressType) {
  struct Case {
    device older, newer, want;
  } cases[] = {
      // A name is kept over a later unnamed report; the signal is always the latest.
      {{1, "A", -70, false, 0}, {1, "", -50, false, 0}, {1, "A", -50, false, 0}},
      {{1, "A", -70, false, 0}, {1, "B", -60, false, 0}, {1, "B", -60, false, 0}},
      // OTA from the scan response survives a plain advertisement, whichever comes last.
      {{1, "", -70, true, 0}, {1, "", -71, false, 0}, {1, "", -71, true, 0}},
      {{1, "", -70, false, 0}, {1, "", -71, true, 0}, {1, "", -71, true, 0}},
      // Unspecified never overwrites a known type; a known type replaces unspecified.
      {{1, "", 0, false, 1}, {1, "", 0, false, 2}, {1, "", 0, false, 1}},
      {{1, "", 0, false, 2}, {1, "", 0, false, 0}, {1, "", 0, false, 0}},
  };
  for (auto& c : cases) {
    device d = c.older;
    mergeInto(d, c.newer);
    EXPECT_EQ(d, c.want) << c.want.Label();
  }
}

TEST(Device, Order) {
  std::vector<device> list = {
      {5, "named", -30, false}, {9, "", -80, true},   {7, "b", -50, true},
      {6, "a", -50, true},      {2, "z", -50, true},  // the names do not order rows of equal signal: the address does
      {4, "", -10, false},      {3, "x", -20, false},
  };
  sortDevices(list);
  std::vector<uint64_t> order;
  for (auto& d : list) order.push_back(d.Address);
  // OTA first (named before unnamed), then named by signal, then unnamed.
  EXPECT_EQ(order, (std::vector<uint64_t>{2, 6, 7, 9, 3, 5, 4}));
}

TEST(Device, OrderComparesSignalSigned) {
  std::vector<device> list = {{1, "a", -100}, {2, "a", 5}};
  sortDevices(list);
  EXPECT_EQ(list[0].Address, 2u);
}

TEST(MergeAdvertisements, CombinesPasses) {
  const uint64_t X = 0x112233445566;
  std::vector<device> first = {
      {X, "N", -70, false, 0}, {0, "zero", -1, true}, {8, "mem", 0, false, 2, true}, {3, "", -90}};
  std::vector<device> second = {{X, "", -50, true, 2}, {4, "new", -60}};
  auto out = mergeAdvertisements(first, second);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], (device{X, "N", -50, true, 0, false}));
  EXPECT_EQ(out[1].Address, 4u);
  EXPECT_EQ(out[2].Address, 3u);
}

TEST(MergeAdvertisements, DuplicatesInOneList) {
  auto out = mergeAdvertisements({{1, "a", -70, false, 1}, {1, "", -40, false, 2}}, {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (device{1, "a", -40, false, 1}));
}

}  // namespace
}  // namespace tavo
