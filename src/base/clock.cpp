#include "base/clock.h"

#include <atomic>

namespace tavo {
namespace {

class SystemClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now()); }
  void sleepUntil(TimePoint t) override { std::this_thread::sleep_until(t); }
  bool waitUntil(Waitable& w, std::unique_lock<std::mutex>& lk, TimePoint deadline,
                 const std::function<bool()>& ready) override {
    if (deadline == kNever) {
      w.cv.wait(lk, ready);
      return true;
    }
    return w.cv.wait_until(lk, deadline, ready);
  }
  void wake(Waitable& w) override { w.cv.notify_all(); }
  std::thread spawn(std::function<void()> fn) override { return std::thread(std::move(fn)); }
};

std::atomic<Clock*> current{nullptr};

}  // namespace

Clock& systemClock() {
  // Never destroyed: workers still running at exit keep reading and sleeping on it.
  static auto* c = new SystemClock;
  return *c;
}

Clock& clock() {
  Clock* c = current.load(std::memory_order_acquire);
  return c ? *c : systemClock();
}

void setClock(Clock& c) { current.store(&c, std::memory_order_release); }

TimePoint ManualClock::now() {
  std::lock_guard lk(mu_);
  return t_;
}

void ManualClock::sleepUntil(TimePoint t) {
  std::lock_guard lk(mu_);
  ++sleeps_;
  if (t > t_) {
    slept_ += t - t_;
    t_ = t;
  }
}

bool ManualClock::waitUntil(Waitable&, std::unique_lock<std::mutex>&, TimePoint deadline,
                            const std::function<bool()>& ready) {
  // Single-threaded: nobody else can make ready() true while we wait, so the wait ends at once,
  // by the condition or by the deadline.
  if (ready()) return true;
  if (deadline != kNever) {
    std::lock_guard g(mu_);
    if (deadline > t_) {
      slept_ += deadline - t_;
      t_ = deadline;
    }
  }
  return ready();
}

void ManualClock::advance(Duration d) {
  std::lock_guard lk(mu_);
  t_ += d;
}

Duration ManualClock::slept() {
  std::lock_guard lk(mu_);
  return slept_;
}

int ManualClock::sleeps() {
  std::lock_guard lk(mu_);
  return sleeps_;
}

TimePoint SteppedClock::now() {
  std::lock_guard lk(mu_);
  return t_;
}

void SteppedClock::sleepUntil(TimePoint t) {
  std::unique_lock lk(mu_);
  ++sleeps_;
  ++sleeping_;
  cv_.notify_all();
  cv_.wait(lk, [&] { return released_ || t_ >= t; });
  --sleeping_;
}

bool SteppedClock::waitUntil(Waitable& w, std::unique_lock<std::mutex>& lk, TimePoint deadline,
                             const std::function<bool()>& ready) {
  // Only the test moves time, and it does not know this waiter's Waitable: look again now and then.
  while (!ready()) {
    {
      std::lock_guard g(mu_);
      if (released_ || t_ >= deadline) break;
    }
    w.cv.wait_for(lk, 1ms);
  }
  return ready();
}

void SteppedClock::advance(Duration d) {
  {
    std::lock_guard lk(mu_);
    t_ += d;
  }
  cv_.notify_all();
}

void SteppedClock::awaitSleeps(int n) {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [&] { return released_ || (sleeps_ >= n && sleeping_ > 0); });
}

void SteppedClock::releaseAll() {
  {
    std::lock_guard lk(mu_);
    released_ = true;
  }
  cv_.notify_all();
}

}  // namespace tavo
