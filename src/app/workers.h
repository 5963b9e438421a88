#pragma once
// Worker tasks: started through the clock so that a simulated clock knows them, and counted so
// that a test can tell when every one has ended. A worker hung in a platform call must not hold
// up the program's exit, so a worker is only joined once its task has returned.

#include <functional>

namespace tavo {

void startWorker(std::function<void()> fn);
// Workers whose task has not yet returned.
int runningWorkers();
// Joins the workers whose task has returned (they have only their thread's exit left).
void joinEndedWorkers();

}  // namespace tavo
