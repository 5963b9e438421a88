#include "sim/world/training_clock.h"

#include <future>

namespace tavo::sim {

pacedClock::pacedClock(double speed, Clock& real) {
  std::promise<void> made;
  std::future<void> ready = made.get_future();
  pacer_ = std::thread([this, speed, &real, &made] {
    // Simulated time starts at the real time, so that both read alike at the start.
    sim_ = std::make_unique<simClock>(real.now());
    made.set_value();
    pace(speed, real);
  });
  ready.wait();
}

pacedClock::~pacedClock() {
  stop_ = true;
  sim_->releaseAll();
  pacer_.join();
  sim_.reset();
}

void pacedClock::pace(double speed, Clock& real) {
  const TimePoint realStart = real.now();
  const TimePoint simStart = sim_->now();
  while (!stop_) {
    real.sleepFor(step);
    const auto passed = std::chrono::duration<double, std::nano>(real.now() - realStart) * speed;
    sim_->sleepUntil(simStart + std::chrono::duration_cast<Duration>(passed));
  }
}

}  // namespace tavo::sim
