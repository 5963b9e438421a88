#include "sim/rt/env.h"

#include "sim/rt/fakes.h"
#include "sim/rt/ledger.h"
#include "sim/rt/runtime.h"

namespace tavo::sim {

simEnv::simEnv(clockKind c) : platform_(simPlatform()) {
  ledgerClear();
  resetRuntime();
  registerBufferClass();
  if (c == withSimClock) {
    clock_ = std::make_unique<simClock>();
    useClock_ = std::make_unique<ScopedClock>(*clock_);
  }
}

simEnv::~simEnv() {
  useClock_.reset();
  clock_.reset();
  resetRuntime();
}

std::string simEnv::leaks() { return ledgerReport(); }

}  // namespace tavo::sim
