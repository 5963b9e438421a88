#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "sim/world/training_clock.h"

namespace tavo {
namespace {

// The pace follows a stepped "real" clock: the pacing thread sleeps on it until the test moves it
// on, and the test waits until the pacer sleeps again, so every step is fixed whatever the
// machine's scheduler does.
struct paced {
  SteppedClock real{TimePoint{} + 5h};
  std::unique_ptr<sim::pacedClock> clock;
  int steps = 0;

  explicit paced(double speed) : clock(std::make_unique<sim::pacedClock>(speed, real)) {
    real.awaitSleeps(1);  // the pacer waits for its first step
  }
  ~paced() {
    real.releaseAll();  // the pacer's last real sleep must end for it to stop
    clock.reset();
  }
  simClock& sim() { return clock->clock(); }
  // One step of real time, and the pacer has caught up with it.
  void step() {
    real.advance(sim::pacedClock::step);
    real.awaitSleeps(++steps + 1);
  }
};

TEST(pacedClock, StartsAtTheRealTime) {
  paced p(1);
  EXPECT_EQ(p.sim().now(), TimePoint{} + 5h);
}

TEST(pacedClock, SimulatedTimeFollowsTheRealClockAtItsSpeed) {
  for (double speed : {1.0, 5.0}) {
    paced p(speed);
    const TimePoint sim0 = p.sim().now();
    for (int k = 1; k <= 3; ++k) {
      p.step();
      EXPECT_EQ(p.sim().now() - sim0, std::chrono::duration_cast<Duration>(k * sim::pacedClock::step * speed)) << speed;
    }
  }
}

// A thread asleep on the simulated clock for 2 s wakes when 2 s of real time divided by the speed
// have passed.
TEST(pacedClock, SimulatedSleepLastsItsRealShare) {
  for (double speed : {1.0, 5.0}) {
    paced p(speed);
    const TimePoint sim0 = p.sim().now();
    std::atomic<bool> woke{false};
    std::thread sleeper = p.sim().spawn([&] {
      p.sim().sleepFor(2s);
      woke = true;
    });
    const TimePoint real0 = p.real.now();
    while (p.sim().now() < sim0 + 2s) {
      EXPECT_FALSE(woke);
      p.step();
    }
    sleeper.join();
    EXPECT_TRUE(woke);
    const auto needed = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(2.0 / speed));
    EXPECT_EQ(p.real.now() - real0, needed) << speed;
  }
}

}  // namespace
}  // namespace tavo
