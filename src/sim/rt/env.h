#pragma once
// A test's simulated platform: installs the simulated platform table (and, if asked, a
// simulated clock) for the lifetime of the scope, starting from an empty ledger and the default
// runtime (the Buffer class registered). leaks() tells what is left at the end.

#include <memory>
#include <string>

#include "base/clock.h"
#include "sim/rt/clock.h"
#include "winrt/platform.h"

namespace tavo::sim {

class simEnv {
 public:
  enum clockKind { noClock, withSimClock };
  explicit simEnv(clockKind c = withSimClock);
  ~simEnv();
  simEnv(const simEnv&) = delete;
  simEnv& operator=(const simEnv&) = delete;

  simClock& clock() { return *clock_; }  // only with withSimClock
  // ledgerReport(): "" when nothing leaked.
  std::string leaks();

 private:
  scopedPlatform platform_;
  std::unique_ptr<simClock> clock_;
  std::unique_ptr<ScopedClock> useClock_;
};

}  // namespace tavo::sim
