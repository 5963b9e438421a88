#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ota/guard.h"

namespace tavo {
namespace {

constexpr TimePoint t0 = TimePoint{} + 1h;

struct Guard : connectGuard {
  Guard() { last = t0; }
};

TEST(ConnectGuard, ProgressWithinTheLimitNeverFires) {
  Guard g;
  g.touch(t0 + 34s, "BLE: сессия");
  g.touch(t0 + 68s, "BLE: сервис");
  for (auto t = t0 + 69s; t < t0 + 103s; t += 1s) EXPECT_FALSE(g.expire(t).second);
  auto [stage, fired] = g.expire(t0 + 103s);
  EXPECT_TRUE(fired);
  EXPECT_EQ(stage, "BLE: сервис");
  EXPECT_EQ(g.state, guardExpired);
}

TEST(ConnectGuard, InitialStageAndLimit) {
  Guard g;
  EXPECT_EQ(g.stage, "Инициализация OTA");
  EXPECT_EQ(g.limit, 35s);
  EXPECT_FALSE(g.expire(t0 + 34999ms).second);
  EXPECT_EQ(g.expire(t0 + 35s), (std::pair<std::string, bool>{"Инициализация OTA", true}));
}

TEST(ConnectGuard, LateTouchChangesNothing) {
  Guard g;
  g.touch(t0 + 35s, "слишком поздно");
  EXPECT_EQ(g.last, t0);
  EXPECT_EQ(g.stage, "Инициализация OTA");
  EXPECT_FALSE(g.allowed(t0 + 35s));
  EXPECT_EQ(g.state, guardArmed);
  EXPECT_TRUE(g.expire(t0 + 36s).second);
}

TEST(ConnectGuard, LeavingArmedHappensOnce) {
  struct Case {
    const char* name;
    std::function<void(Guard&)> first;
    uint8_t state;
    bool allowedAfter, firesAfter, stoppedAfter;
  } cases[] = {
      {"allowed", [](Guard& g) { EXPECT_TRUE(g.allowed(t0 + 10s)); }, guardAllowed, false, false, false},
      {"expired", [](Guard& g) { EXPECT_TRUE(g.expire(t0 + 35s).second); }, guardExpired, false, false, true},
      {"stopped", [](Guard& g) { g.stop(); }, guardStopped, false, false, false},
  };
  for (auto& c : cases) {
    Guard g;
    c.first(g);
    EXPECT_EQ(g.state, c.state) << c.name;
    // Nothing moves the guard any more: no permission, no alarm, no progress, no stop.
    g.touch(t0 + 11s, "после");
    EXPECT_NE(g.stage, "после") << c.name;
    EXPECT_EQ(g.allowed(t0 + 12s), c.allowedAfter) << c.name;
    EXPECT_EQ(g.expire(t0 + 10min).second, c.firesAfter) << c.name;
    g.stop();
    EXPECT_EQ(g.state, c.state) << c.name;
    EXPECT_EQ(g.stopped(), c.stoppedAfter) << c.name;
  }
}

TEST(ConnectGuard, AfterPermissionMinutesOfWorkNeverAlarm) {
  Guard g;
  g.touch(t0 + 20s, "Подготовка");
  ASSERT_TRUE(g.allowed(t0 + 30s));
  for (auto t = t0 + 31s; t < t0 + 20min; t += 1s) ASSERT_FALSE(g.expire(t).second);
}

// The worker asking for permission and the watchdog tick racing: exactly one of them wins.
TEST(ConnectGuard, PermissionAndAlarmExcludeEachOther) {
  for (int i = 0; i < 500; ++i) {
    Guard g;
    std::atomic<bool> go{false};
    bool permitted = false, fired = false;
    std::thread worker([&] {
      while (!go) {
      }
      permitted = g.allowed(t0 + 34s);
    });
    std::thread watchdog([&] {
      while (!go) {
      }
      fired = g.expire(t0 + 35s).second;
    });
    go = true;
    worker.join();
    watchdog.join();
    ASSERT_NE(permitted, fired) << i;
    EXPECT_EQ(g.state, permitted ? guardAllowed : guardExpired);
  }
}

}  // namespace
}  // namespace tavo
