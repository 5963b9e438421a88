#include <gtest/gtest.h>

#include "sim/world/training_clock.h"

namespace tavo {
namespace {

// The pace follows a manual "real" clock, which each pacing step advances at once.
TEST(pacedClock, SimulatedTimeFollowsTheRealClockAtItsSpeed) {
  for (double speed : {1.0, 5.0}) {
    ManualClock real;
    sim::pacedClock paced(speed, real);
    const TimePoint real0 = real.now();
    const TimePoint sim0 = paced.clock().now();
    paced.clock().sleepFor(2s);
    const Duration simPassed = paced.clock().now() - sim0;
    const Duration realPassed = real.now() - real0;
    EXPECT_GE(simPassed, 2s);
    const auto expected = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(2.0 / speed));
    EXPECT_GE(realPassed, expected - sim::pacedClock::step) << speed;
    // The guest sleeper wakes within a few steps of its time.
    EXPECT_LT(realPassed, expected + 50 * sim::pacedClock::step) << speed;
  }
}

TEST(pacedClock, StartsAtTheRealTime) {
  ManualClock real(TimePoint{} + 5h);
  sim::pacedClock paced(1, real);
  EXPECT_GE(paced.clock().now(), TimePoint{} + 5h);
  EXPECT_LT(paced.clock().now(), TimePoint{} + 5h + 1s);
}

}  // namespace
}  // namespace tavo
