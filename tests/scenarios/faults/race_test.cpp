// The preflight watchdog's guard decides, once, between an alarm and the permission to erase.
// Its operations are run here in every order around the 35 s limit, then from racing threads,
// then through the real worker and watchdog with a platform call that stalls across the limit.

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <string>
#include <vector>

#include "base/clock.h"
#include "support/update.h"
#include "ota/guard.h"

namespace tavo::test {
namespace {

enum class op { touch, expire, allowed, stop };
struct step {
  op what;
  Duration at;  // from the guard's creation
};

const TimePoint t0 = TimePoint{} + 1h;
// Around the limit: well before, just before, exactly at, just after, a tick later, long after.
const Duration times[] = {0s, 34s, 35s - 1ns, 35s, 35s + 1ns, 36s, 70s};

// Runs one order of operations on a fresh guard; the first rule broken, or "" when none is.
std::string check(const std::vector<step>& order) {
  connectGuard g;
  g.last = t0;
  bool fired = false, permitted = false, stoppedArmed = false;
  int n = 0;
  for (const step& s : order) {
    const TimePoint now = t0 + s.at;
    const bool armed = !fired && !permitted && !stoppedArmed;
    const Duration quiet = now - g.last;
    const std::string where = " at step " + std::to_string(n);
    switch (s.what) {
      case op::touch: {
        const TimePoint before = g.last;
        g.touch(now, "stage " + std::to_string(n));
        // Progress counts only while armed and within the limit: a late touch cannot revive it.
        if (g.last != (armed && quiet < 35s ? now : before)) return "touch moved the time wrongly" + where;
        break;
      }
      case op::expire: {
        auto [stage, f] = g.expire(now);
        if (f && permitted) return "an alarm after the permission" + where;
        if (f && fired) return "a second alarm" + where;
        if (f != (armed && quiet >= 35s)) return "expire decided wrongly" + where;
        if (f && stage != g.stage) return "the alarm names another stage" + where;
        fired = fired || f;
        break;
      }
      case op::allowed: {
        const bool a = g.allowed(now);
        if (a && fired) return "a permission after the alarm" + where;
        if (a && permitted) return "a second permission" + where;
        if (a != (armed && quiet < 35s)) return "allowed decided wrongly" + where;
        permitted = permitted || a;
        break;
      }
      case op::stop:
        g.stop();
        stoppedArmed = stoppedArmed || armed;
        break;
    }
    if (g.stopped() != fired) return "stopped() disagrees with the alarm" + where;
    ++n;
  }
  return "";
}

std::string describe(const std::vector<step>& order) {
  static const char* const names[] = {"touch", "expire", "allowed", "stop"};
  std::string out;
  for (const step& s : order) out += std::string(names[int(s.what)]) + "(" + std::to_string(s.at.count()) + "ns) ";
  return out;
}

TEST(guardOrders, EveryOrderOfUpToFourOperationsAroundTheLimit) {
  std::vector<step> alphabet;
  for (Duration t : times)
    for (op o : {op::touch, op::expire, op::allowed}) alphabet.push_back({o, t});
  alphabet.push_back({op::stop, 0s});
  const size_t k = alphabet.size();
  size_t orders = 0;
  std::vector<step> order;
  for (size_t len = 1; len <= 4; ++len) {
    size_t total = 1;
    for (size_t i = 0; i < len; ++i) total *= k;
    for (size_t code = 0; code < total; ++code) {
      order.clear();
      for (size_t i = 0, c = code; i < len; ++i, c /= k) order.push_back(alphabet[c % k]);
      const std::string broken = check(order);
      ASSERT_EQ(broken, "") << describe(order);
      ++orders;
    }
  }
  EXPECT_EQ(orders, k + k * k + k * k * k + k * k * k * k);
}

// The watchdog's ticks (1 s apart) and the worker's progress and permission, as they interleave
// in one run: a log line 34 s after the start, the permission at `allowAt`, taken before or after
// a tick of the same instant.
TEST(guardOrders, TicksAroundTheLimit) {
  struct tickCase {
    Duration allowAt;
    bool permitted;
    int firedAtTick;  // 0: never
  };
  const tickCase cases[] = {
      {68s, true, 0},  // progress at 34 s keeps it armed until 69 s
      {69s - 1ns, true, 0},
      {69s, false, 69},  // at the limit: refused, and the tick of that instant fires
      {70s, false, 69},
  };
  for (const auto& c : cases) {
    for (bool beforeTick : {true, false}) {
      SCOPED_TRACE(testing::Message() << "allowed at " << c.allowAt.count() << "ns, before the tick: " << beforeTick);
      connectGuard g;
      g.last = t0;
      bool asked = false, permitted = false;
      int firedAt = 0;
      auto ask = [&] {
        asked = true;
        permitted = g.allowed(t0 + c.allowAt);
      };
      for (int tick = 1; tick <= 80; ++tick) {
        const Duration now = std::chrono::seconds(tick);
        if (!asked && (c.allowAt < now || (beforeTick && c.allowAt == now))) ask();
        if (now == 34s) g.touch(t0 + now, "Connect");
        auto [stage, fired] = g.expire(t0 + now);
        if (fired) {
          EXPECT_EQ(stage, "Connect");
          EXPECT_EQ(firedAt, 0);
          firedAt = tick;
        }
        if (!asked && c.allowAt == now) ask();
      }
      EXPECT_EQ(permitted, c.permitted);
      EXPECT_EQ(firedAt, c.firedAtTick);
    }
  }
}

// Two threads at the boundary: the worker asks for permission an instant before the limit while
// the watchdog's tick comes at the limit. Whichever takes the lock first wins; never both,
// never neither.
TEST(guardRace, PermissionAndAlarmExcludeEachOther) {
  int permissions = 0, alarms = 0;
  for (int i = 0; i < 2000; ++i) {
    connectGuard g;
    g.last = t0;
    std::atomic<int> ready{0};
    bool permitted = false, fired = false;
    std::thread worker = clock().spawn([&] {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      g.touch(t0 + 34s, "Connect");
      permitted = g.allowed(t0 + 69s - 1ns);
      g.stop();
    });
    std::thread watchdog = clock().spawn([&] {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      for (int tick = 35; tick <= 70 && !fired; ++tick)
        fired = g.expire(t0 + Duration(std::chrono::seconds(tick))).second;
    });
    worker.join();
    watchdog.join();
    ASSERT_NE(permitted, fired) << "iteration " << i;
    EXPECT_EQ(g.stopped(), fired);
    permissions += permitted;
    alarms += fired;
  }
  EXPECT_EQ(permissions + alarms, 2000);
}

// The real worker and watchdog: the procedure's MTU read stalls for `stall` just before the
// permission is asked. The log line after it still counts as progress when it comes within the
// limit; the watchdog's tick fires only when it comes first.
struct stallCase {
  Duration stall;
  bool erased;
  bool alarm;
  bool tie = false;  // the stall ends at a tick: either party may take the guard first
};
// The case as a test listing names it.
void PrintTo(const stallCase& p, std::ostream* os) { *os << "a stall of " << p.stall / 1ms << " ms"; }

struct stalls : ::testing::TestWithParam<stallCase> {};

TEST_P(stalls, EraseOnlyWithoutAlarm) {
  const auto& c = GetParam();
  updateRun run({.edit = [&](sim::worldSetup& w) { sim::scanner(w).mtuReads = {{}, {.hang = c.stall}, {}}; }});
  const outcome o = run.run();
  EXPECT_EQ(o.otaDone, 1);
  if (!c.tie) {
    EXPECT_EQ(o.alarms, c.alarm ? 1 : 0);
  }
  EXPECT_LE(o.alarms, 1);
  EXPECT_EQ(o.flashTouched, c.erased);
  EXPECT_EQ(o.erasedPages > 0, c.erased);
  EXPECT_FALSE(o.flashTouched && o.alarms) << "an erase and an alarm in one run";
  EXPECT_EQ(o.error, c.erased ? "" : "тайм-аут подготовки OTA: стирание Flash отменено");
  EXPECT_EQ(o.leaks, "");
}

// The link opens in 100 ms (its pause after subscribing); the last progress before the stall is
// the GET_STR_BASE line 2 ms later, the stall ends 4 ms after the link opened plus its length; the
// watchdog ticks every whole second from the start. A refused permission leaves the guard armed,
// so a tick that comes while the link still closes (150 ms before the service is released) fires.
constexpr Duration opened = 100ms;
constexpr Duration closing = 150ms;
constexpr Duration lastTick = 36s - opened - 4ms - closing;  // the stall that ends the close at the 36 s tick
INSTANTIATE_TEST_SUITE_P(
    faults, stalls,
    ::testing::Values(stallCase{34s, true, false}, stallCase{35s - 3ms, true, false},
                      stallCase{35s - 2ms, false, false}, stallCase{35s, false, false},
                      stallCase{lastTick - 1ms, false, false}, stallCase{lastTick, false, false, true},
                      stallCase{lastTick + 1ms, false, true}, stallCase{36s, false, true}, stallCase{90s, false, true}),
    [](const ::testing::TestParamInfo<stallCase>& i) { return "Stall" + std::to_string(i.param.stall / 1ms) + "ms"; });

}  // namespace
}  // namespace tavo::test
