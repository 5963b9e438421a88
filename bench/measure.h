#pragma once
// Real-time measurements: the wall clock of the machine (never the process clock, which a
// simulated run replaces), best of several runs because these machines are noisy, and child
// processes with their wall time and peak memory.

#include <functional>
#include <string>
#include <vector>

namespace tavo::bench {

// Wall time of one call, in seconds.
double seconds(const std::function<void()>& fn);
// The shortest of `runs` calls.
double best(int runs, const std::function<void()>& fn);

struct processRun {
  int status = -1;       // exit status; -1 when it did not start or did not exit normally
  double seconds = 0;    // wall time
  double peakBytes = 0;  // maximum resident set size, as wait4 reports it
};
// Runs argv[0] (found on PATH) with its output thrown away.
processRun runProcess(const std::vector<std::string>& argv);

}  // namespace tavo::bench
