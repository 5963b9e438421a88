#pragma once
// A session's worker tasks: started through the clock so that a simulated clock knows them, and
// counted so that the session (or a test) can tell when every one has ended. A worker hung in a
// platform call must not hold up the program's exit, so a worker is only joined once its task has
// returned; one still running when its set goes is left to end on its own.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavo {

class workerSet {
 public:
  workerSet() = default;
  // Joins the workers that ended; the others run on, detached, with what they hold.
  ~workerSet();
  workerSet(const workerSet&) = delete;
  workerSet& operator=(const workerSet&) = delete;

  void start(std::function<void()> fn);
  // Workers whose task has not yet returned.
  int running();
  // Joins the workers whose task has returned (they have only their thread's exit left).
  void joinEnded();

 private:
  struct worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::mutex mu_;
  std::vector<worker> all_;
};

}  // namespace tavo
