#include "app/workers.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/clock.h"

namespace tavo {

namespace {

struct worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> ended;
};

std::mutex mu;
// Never destroyed: a worker still hung at exit must not end the program through a joinable thread.
std::vector<worker>& workers() {
  static auto* w = new std::vector<worker>;
  return *w;
}

}  // namespace

void startWorker(std::function<void()> fn) {
  joinEndedWorkers();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread t = clock().spawn([fn = std::move(fn), ended] {
    fn();
    ended->store(true);
  });
  std::lock_guard lk(mu);
  workers().push_back({std::move(t), std::move(ended)});
}

int runningWorkers() {
  std::lock_guard lk(mu);
  int n = 0;
  for (const auto& w : workers()) n += !w.ended->load();
  return n;
}

void joinEndedWorkers() {
  std::vector<worker> done;
  {
    std::lock_guard lk(mu);
    auto& all = workers();
    for (auto it = all.begin(); it != all.end();) {
      if (it->ended->load()) {
        done.push_back(std::move(*it));
        it = all.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& w : done) w.thread.join();
}

}  // namespace tavo
