// A program that ends while a worker is still reporting, as the program does when the operator
// closes the window over a hung update: the worker goes on logging and reading the clock while
// the static destructors run. The process must still end with status 0.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/events.h"
#include "base/workers.h"
#include "base/clock.h"

namespace {

std::atomic<bool> exiting{false};
std::atomic<int> reportsDuringExit{0};

// Registered before the queue and the clock are first used, so it runs after everything that
// static destruction would end: the worker's reports from here on reach whatever is left.
void waitForReportsDuringExit() {
  exiting = true;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (reportsDuringExit.load() < 20) {
    if (std::chrono::steady_clock::now() > giveUp) {
      std::fputs("the worker never reported during exit\n", stderr);
      std::_Exit(3);
    }
    std::this_thread::yield();
  }
}

}  // namespace

int main() {
  using namespace tavo;
  std::atexit(waitForReportsDuringExit);
  (void)tavo::clock();
  // As the window's session: never torn down under a worker that may still report (held by a
  // static, so that it stays reachable to the end).
  static workerSet* const workers = new workerSet;
  const eventPoster events{std::make_shared<uiQueue>(uiQueueCapacity)};
  workers->start([events] {
    for (int n = 0;; ++n) {
      events.log("Connect failed: BLE device: тайм-аут Windows BLE (20s)");
      events.post(ev::reported{otaProgress{.stage = updateStage::connect, .attempt = 1}});
      (void)tavo::clock().now();
      tavo::clock().sleepFor(std::chrono::microseconds(50));
      // Nobody drains the queue any more: keep room so that posts never wait.
      while (events.queue->size() > 64) (void)events.queue->tryTake();
      if (exiting) ++reportsDuringExit;
    }
  });
  return 0;
}
