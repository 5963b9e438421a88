#include <gtest/gtest.h>

#include <thread>

#include "ble/inbox.h"
#include "ble/table.h"

namespace tavo {
namespace {

TEST(NotifyInbox, OverflowAfter128) {
  ManualClock mc;
  ScopedClock use(mc);
  notifyInbox in;
  for (int i = 0; i < 129; ++i) in.putPayload({uint8_t(i)});
  auto e = in.takeError();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text, "переполнение очереди BLE уведомлений");
  EXPECT_FALSE(in.takeError());
  in.discardPayloads();
  EXPECT_FALSE(in.next(mc.now()));
}

TEST(NotifyInbox, KeepsFirstErrorOnly) {
  ManualClock mc;
  ScopedClock use(mc);
  notifyInbox in;
  in.putError(makeError("first"));
  in.putError(makeError("second"));
  auto r = in.next(kNever);
  ASSERT_TRUE(r && !*r);
  EXPECT_EQ(r->error().text, "first");
}

TEST(NotifyInbox, PayloadsInOrderAndTimeout) {
  ManualClock mc;
  ScopedClock use(mc);
  notifyInbox in;
  in.putPayload({1});
  in.putPayload({2});
  EXPECT_EQ(**in.next(kNever), frameBytes{1});
  EXPECT_EQ(**in.next(kNever), frameBytes{2});
  const TimePoint t0 = mc.now();
  EXPECT_FALSE(in.next(t0 + 3s));
  EXPECT_EQ(mc.now(), t0 + 3s);
}

TEST(ScanTable, CountsMergesAndStopsAccepting) {
  scanTable t;
  EXPECT_FALSE(t.count(true, 0));
  EXPECT_FALSE(t.count(false, 5));
  EXPECT_TRUE(t.count(true, 5));
  t.put({5, "A", -70, false, 1});
  t.put({5, "", -50, true, 2});
  auto c = t.collect();
  t.put({6, "late", -1});
  EXPECT_EQ(c.received, 3);
  EXPECT_EQ(c.invalid, 2);
  ASSERT_EQ(c.devices.size(), 1u);
  EXPECT_EQ(c.devices[0], (device{5, "A", -50, true, 1}));
  EXPECT_EQ(t.collect().devices.size(), 1u);
}

TEST(ScanTable, NewAddressesPastTheCapAreOnlyCounted) {
  scanTable t;
  for (uint64_t a = 1; a <= maxScanDevices; ++a) t.put({a, "", -80});
  t.put({maxScanDevices + 1, "new", -10});
  t.put({maxScanDevices + 2, "new", -10});
  t.put({1, "known", -20});  // a kept row still takes its updates
  auto c = t.collect();
  EXPECT_EQ(c.devices.size(), maxScanDevices);
  EXPECT_EQ(c.refused, 2);
  for (const auto& d : c.devices) {
    EXPECT_LE(d.Address, maxScanDevices);
    if (d.Address == 1) {
      EXPECT_EQ(d, (device{1, "known", -20}));
    }
  }
}

TEST(ScanTable, ConcurrentHandlers) {
  scanTable t;
  std::vector<std::thread> th;
  for (int k = 0; k < 4; ++k)
    th.emplace_back([&, k] {
      for (int i = 0; i < 500; ++i)
        if (t.count(true, uint64_t(i % 50 + 1))) t.put({uint64_t(i % 50 + 1), k == 0 ? "n" : "", int16_t(-i % 100)});
    });
  for (auto& x : th) x.join();
  auto c = t.collect();
  EXPECT_EQ(c.received, 2000);
  EXPECT_EQ(c.devices.size(), 50u);
  for (auto& d : c.devices) EXPECT_EQ(d.Name, "n");
}

}  // namespace
}  // namespace tavo
