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
    // The simulated time never runs ahead of the real time passed; it trails the pace by at most
    // a step, so the two spans differ by two steps at most.
    const Duration simPassed = paced.clock().now() - sim0;
    const Duration realPassed = real.now() - real0;
    EXPECT_GE(simPassed, 2s);
    const auto scaled = std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::nano>(realPassed) * speed);
    const auto twoSteps = std::chrono::duration_cast<Duration>(2 * sim::pacedClock::step * speed);
    EXPECT_LE(simPassed, scaled + twoSteps) << speed;
    const auto needed = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(2.0 / speed));
    EXPECT_GE(realPassed, needed - 2 * sim::pacedClock::step) << speed;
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
