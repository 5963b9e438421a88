#pragma once
// Worker tasks: started through the clock so that a simulated clock knows them, and counted so
// that a test can wait until every one has ended. A worker hung in a platform call must not hold
// up the program's exit, so workers are never joined.

#include <functional>

namespace tavo {

void startWorker(std::function<void()> fn);
// Blocks until no started worker is running.
void waitWorkers();
int runningWorkers();

}  // namespace tavo
