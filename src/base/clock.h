#pragma once
// The clock seam: everything that reads the time, sleeps, waits with a deadline or starts a
// thread goes through a Clock, so that tests and the simulated platform can run seconds of
// protocol time in microseconds and in a reproducible order.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tavo {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;
inline constexpr TimePoint kNever = TimePoint::max();

using namespace std::chrono_literals;

// Something threads wait on through the clock: a lock for the state the waiter tests, and the
// condition the clock uses to wake it. Whoever changes that state calls Clock::wake afterwards.
struct Waitable {
  std::mutex mu;
  std::condition_variable cv;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual void sleepUntil(TimePoint t) = 0;
  // With w.mu held through `lk`: blocks until ready() or the deadline; returns ready().
  virtual bool waitUntil(Waitable& w, std::unique_lock<std::mutex>& lk, TimePoint deadline,
                         const std::function<bool()>& ready) = 0;
  // Wakes every thread waiting on w (call after changing the state under w.mu). w must outlive
  // the call: a waiter may return, and drop w, as soon as the state changed.
  virtual void wake(Waitable& w) = 0;
  // Starts a thread that takes part in this clock's time.
  virtual std::thread spawn(std::function<void()> fn) = 0;

  void sleepFor(Duration d) { sleepUntil(now() + d); }
};

// The steady wall clock and real threads.
Clock& systemClock();

// The process-wide clock that the program's code uses; the system clock unless replaced.
Clock& clock();
// Installs another clock (tests, the simulated platform). Not for use while workers run.
void setClock(Clock& c);

// A clock that moves only when told, or when someone sleeps or waits past a deadline on it: time
// then jumps to the wake-up time at once. For single-threaded tests of timing rules.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(TimePoint start = TimePoint{} + 1h) : t_(start) {}
  TimePoint now() override;
  void sleepUntil(TimePoint t) override;
  bool waitUntil(Waitable& w, std::unique_lock<std::mutex>& lk, TimePoint deadline,
                 const std::function<bool()>& ready) override;
  void wake(Waitable& w) override { w.cv.notify_all(); }
  std::thread spawn(std::function<void()> fn) override { return std::thread(std::move(fn)); }
  void advance(Duration d);
  Duration slept();  // total time passed through sleepUntil and expired waits
  int sleeps();      // number of sleepUntil calls

 private:
  std::mutex mu_;
  TimePoint t_;
  Duration slept_{};
  int sleeps_ = 0;
};

// A stand-in for a real clock whose sleeps block until the test moves time past them, for tests of
// code that paces itself by another clock on a thread of its own. Unlike ManualClock, a sleeper
// never moves time: the test does, and can wait until the thread under test is asleep again, so
// what that thread did between two steps is fixed however the machine schedules the threads.
class SteppedClock final : public Clock {
 public:
  explicit SteppedClock(TimePoint start = TimePoint{} + 1h) : t_(start) {}
  ~SteppedClock() override { releaseAll(); }
  TimePoint now() override;
  void sleepUntil(TimePoint t) override;
  bool waitUntil(Waitable& w, std::unique_lock<std::mutex>& lk, TimePoint deadline,
                 const std::function<bool()>& ready) override;
  void wake(Waitable& w) override { w.cv.notify_all(); }
  std::thread spawn(std::function<void()> fn) override { return std::thread(std::move(fn)); }

  // Moves time on and wakes the sleepers whose time has come.
  void advance(Duration d);
  // Blocks until `n` sleeps have begun since the clock was made and the newest of them still waits.
  void awaitSleeps(int n);
  // Ends every sleep and wait now, and makes later ones return at once.
  void releaseAll();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  TimePoint t_;
  int sleeps_ = 0;
  int sleeping_ = 0;
  bool released_ = false;
};

// Makes `c` the process clock for the lifetime of the scope.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c) : prev_(&clock()) { setClock(c); }
  ~ScopedClock() { setClock(*prev_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* prev_;
};

}  // namespace tavo
