#pragma once
// Simulated time that follows a real clock: the training build runs the simulated world, written
// for the simulated clock, in front of a person. A pacing thread owns the simulated clock and
// lets it advance only as far as the real time passed (times the speed), so pauses, time-outs
// and animations last what they say, or a fixed fraction of it.
//
// The thread that made the simulated clock takes part in its time; here that is the pacing
// thread, so the UI thread (which waits in its message loop, outside the clock) never holds time
// back. Threads started through the clock do: simulated time waits while one of them computes.

#include <atomic>
#include <memory>
#include <thread>

#include "base/clock.h"
#include "sim/rt/clock.h"

namespace tavo::sim {

class pacedClock {
 public:
  // `speed`: simulated seconds per real second (> 0). `real` is the clock the pace follows.
  explicit pacedClock(double speed, Clock& real = systemClock());
  ~pacedClock();  // ends every wait on the simulated clock and stops pacing
  pacedClock(const pacedClock&) = delete;
  pacedClock& operator=(const pacedClock&) = delete;

  simClock& clock() { return *sim_; }

  // Real time between two steps of the pace.
  static constexpr Duration step = 4ms;

 private:
  void pace(double speed, Clock& real);

  std::unique_ptr<simClock> sim_;
  std::atomic<bool> stop_{false};
  std::thread pacer_;
};

}  // namespace tavo::sim
