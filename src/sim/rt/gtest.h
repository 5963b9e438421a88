#pragma once
// GoogleTest support for tests on the simulated platform (header only; tests link GoogleTest).
//
//   class MyTest : public tavo::sim::simTest {};
//   TEST_F(MyTest, Something) { ... }   // fails if anything leaked at the end

#include <gtest/gtest.h>

#include "sim/rt/env.h"
#include "sim/rt/ledger.h"

namespace tavo::sim {

class simTest : public ::testing::Test {
 protected:
  explicit simTest(simEnv::clockKind c = simEnv::withSimClock) : env(c) {}
  void TearDown() override { EXPECT_EQ(env.leaks(), "") << "the simulated platform still holds objects"; }
  simEnv env;
};

// Inside one TEST: fails the test if anything leaked when the scope ends.
class leakCheck {
 public:
  leakCheck() = default;
  ~leakCheck() { EXPECT_EQ(ledgerReport(), ""); }
};

}  // namespace tavo::sim
