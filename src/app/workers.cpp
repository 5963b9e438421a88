#include "app/workers.h"

#include <condition_variable>
#include <mutex>

#include "base/clock.h"

namespace tavo {

namespace {
std::mutex mu;
std::condition_variable ended;
int running = 0;
}  // namespace

void startWorker(std::function<void()> fn) {
  {
    std::lock_guard lk(mu);
    ++running;
  }
  clock()
      .spawn([fn = std::move(fn)] {
        fn();
        std::lock_guard lk(mu);
        --running;
        ended.notify_all();
      })
      .detach();
}

void waitWorkers() {
  std::unique_lock lk(mu);
  ended.wait(lk, [] { return running == 0; });
}

int runningWorkers() {
  std::lock_guard lk(mu);
  return running;
}

}  // namespace tavo
