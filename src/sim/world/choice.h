#pragma once
// The world a host of the simulated world was asked for, in a few lines of text: the test
// components read it from the file the test setup leaves beside them.
//
//   # a comment
//   scenario=stall          "default", or faults of the catalogue: a,b
//   speed=1                 simulated seconds per real second (0 < speed <= 100; default 1)
//   report=Z:\e2e\world.txt where the host reports what it saw (default: nowhere)
//   scanners=2              scanners "TAVO S" in OTA mode nearby, each with its own address
//                           (1..16; default 1); the scenario's faults act on every one
//
// The default speed is real time, not the world's own pace: where the world runs behind a real
// program, the program's time-outs count real seconds, and a world that ran faster would end a
// 60 s hang before the program's 35 s watchdog noticed it.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sim/world/world.h"

namespace tavo::sim {

struct worldChoice {
  std::vector<std::string> faults;  // in order; none: the standard world
  double speed = 1;
  std::string report;
  int scanners = 1;
};

// The error names the line and what is wrong with it.
Result<worldChoice> readWorldChoice(std::string_view text);
// The standard world with the chosen faults.
worldSetup chosenWorld(const worldChoice& c);

}  // namespace tavo::sim
