#include "render/progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavo {
namespace {

const TimePoint t0 = TimePoint{} + 1h;

struct estimateCase {
  const char* what;
  searchProgress p;
  Duration at;  // after t0
  bool visible;
  double percent;
};

TEST(SearchProgress, Estimates) {
  searchProgress done{};
  done.completed = t0;
  const estimateCase cases[] = {
      {"BLE at start", bleSearchProgress(t0), 0s, true, 0},
      {"BLE 2.5 s", bleSearchProgress(t0), 2500ms, true, 41},
      {"BLE 3 s", bleSearchProgress(t0), 3s, true, 49.2},
      {"BLE end of first phase", bleSearchProgress(t0), 5s, true, 82},
      {"BLE 10.5 s", bleSearchProgress(t0), 10500ms, true, 90.5},
      {"BLE 20 s", bleSearchProgress(t0), 20s, true, 99},
      {"BLE clock before start", bleSearchProgress(t0 + 1s), 0s, true, 0},
      {"listing 22.5 s", pairSearchProgress(t0), 22500ms, true, 50},
      {"listing 50 s", pairSearchProgress(t0), 50s, true, 95},
      {"listing 44 s stays under its limit", pairSearchProgress(t0), 44s, true, 95},
      {"not started", searchProgress{}, 5s, false, 0},
      {"no duration", searchProgress{t0, {}, 0s, 99, {}, 0}, 5s, false, 0},
      {"first phase as long as the whole", searchProgress{t0, {}, 10s, 90, 10s, 50}, 5s, true, 50},
      {"completed, held", done, 699ms, true, 100},
      {"completed, over", done, 700ms, false, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ringEstimate e = c.p.precise(t0 + c.at);
    EXPECT_EQ(e.visible, c.visible);
    EXPECT_NEAR(e.percent, c.percent, 1e-9);
  }
}

// A BLE search that runs 3 s and succeeds.
struct ringFixture : testing::Test {
  searchProgress search = bleSearchProgress(t0);
  ringVisual ring;

  void succeedAt(TimePoint t) {
    search = searchProgress{};
    search.completed = t;
  }
};

TEST_F(ringFixture, CompletionRunsUpTo100) {
  EXPECT_TRUE(ring.update(t0 + 3s, search));
  EXPECT_NEAR(ring.percent, 49.2, 1e-9);
  EXPECT_FALSE(ring.update(t0 + 3s, search));  // nothing new to show

  const TimePoint done = t0 + 3s;
  succeedAt(done);
  EXPECT_FALSE(ring.update(done, search));  // same value, now as the animation's start
  EXPECT_EQ(ring.doneAt, done);
  EXPECT_NEAR(ring.fromPercent, 49.2, 1e-9);

  EXPECT_TRUE(ring.update(done + 150ms, search));
  EXPECT_NEAR(ring.percent, 49.2 + 0.875 * 50.8, 1e-9);  // 1 - 0.5^3
  EXPECT_TRUE(ring.update(done + 299ms, search));
  EXPECT_LE(ring.percent, 99.99);
  EXPECT_GT(ring.percent, 99.9);
  EXPECT_TRUE(ring.update(done + 300ms, search));
  EXPECT_EQ(ring.percent, 100);
  EXPECT_FALSE(ring.update(done + 600ms, search));
  EXPECT_TRUE(ring.visible);

  EXPECT_TRUE(ring.update(done + 700ms, search));
  EXPECT_FALSE(ring.visible);
  EXPECT_EQ(ring.doneAt, TimePoint{});
  EXPECT_FALSE(ring.update(done + 800ms, search));
}

TEST_F(ringFixture, CapHoldsWhileTheRunIsShort) {
  ring.percent = 99.995;
  ring.visible = true;
  succeedAt(t0);
  ring.update(t0 + 200ms, search);
  EXPECT_EQ(ring.percent, 99.99);
}

TEST_F(ringFixture, LaterCompletionRestartsFromTheShownValue) {
  ring.update(t0 + 3s, search);
  succeedAt(t0 + 3s);
  ring.update(t0 + 3s + 100ms, search);
  const double shown = ring.percent;
  ASSERT_GT(shown, 49.2);
  ASSERT_LT(shown, 100);

  succeedAt(t0 + 3s + 100ms);
  ring.update(t0 + 3s + 100ms, search);
  EXPECT_EQ(ring.fromPercent, shown);
  EXPECT_EQ(ring.percent, shown);
  ring.update(t0 + 3s + 250ms, search);
  EXPECT_NEAR(ring.percent, shown + 0.875 * (100 - shown), 1e-9);
}

TEST_F(ringFixture, FailedSearchHidesTheRingAtOnce) {
  ring.update(t0 + 3s, search);
  search = searchProgress{};
  EXPECT_TRUE(ring.update(t0 + 3s + 33ms, search));
  EXPECT_FALSE(ring.visible);
}

TEST_F(ringFixture, NaNCountsAsChanged) {
  ring.visible = true;
  ring.percent = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(ring.update(t0 + 3s, search));
  EXPECT_NEAR(ring.percent, 49.2, 1e-9);
}

}  // namespace
}  // namespace tavo
