#include "base/workers.h"

#include "base/clock.h"

namespace tavo {

workerSet::~workerSet() {
  joinEnded();
  std::lock_guard lk(mu_);
  for (worker& w : all_) {
    // The last owner of a set may be one of its own workers (a teardown that outlived its session).
    if (w.thread.get_id() == std::this_thread::get_id() || !w.ended->load()) w.thread.detach();
    else w.thread.join();
  }
}

void workerSet::start(std::function<void()> fn) {
  joinEnded();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread t = clock().spawn([fn = std::move(fn), ended] {
    fn();
    ended->store(true);
  });
  std::lock_guard lk(mu_);
  all_.push_back({std::move(t), std::move(ended)});
}

int workerSet::running() {
  std::lock_guard lk(mu_);
  int n = 0;
  for (const auto& w : all_) n += !w.ended->load();
  return n;
}

void workerSet::joinEnded() {
  std::vector<worker> done;
  {
    std::lock_guard lk(mu_);
    for (auto it = all_.begin(); it != all_.end();) {
      if (it->ended->load() && it->thread.get_id() != std::this_thread::get_id()) {
        done.push_back(std::move(*it));
        it = all_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& w : done) w.thread.join();
}

}  // namespace tavo
