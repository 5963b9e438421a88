#pragma once
// The simulated clock: a discrete-event scheduler over simulated time.
//
// Time advances only when every thread known to the clock is blocked on it: the thread that
// created the clock, threads started through spawn, and the platform thread while it has no
// event to run. Time then jumps to the earliest wake-up or scheduled event. A thread blocked on
// anything else (a lock, a join) counts as running, so time waits for it; use join() below to
// wait for a spawned thread. Scheduled events run in time order (ties in scheduling order) on
// the clock's platform thread, before threads waking at the same instant.
//
// When every thread waits forever and no event is pending, the deadlock handler runs (by
// default: a message on stderr and abort); it may call releaseAll() to end every wait. When
// time stands still for 30 s of real time while some threads wait on the clock, a warning on
// stderr names the likely cause (a known thread blocked outside the clock, as in a plain
// std::thread::join of a spawned thread that still sleeps).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/clock.h"

namespace tavo {

class simClock final : public Clock {
 public:
  explicit simClock(TimePoint start = TimePoint{} + 1h);
  ~simClock() override;  // ends every wait, stops the platform thread
  simClock(const simClock&) = delete;
  simClock& operator=(const simClock&) = delete;

  TimePoint now() override;
  void sleepUntil(TimePoint t) override;
  bool waitUntil(Waitable& w, std::unique_lock<std::mutex>& lk, TimePoint deadline,
                 const std::function<bool()>& ready) override;
  void wake(Waitable& w) override;
  std::thread spawn(std::function<void()> fn) override;

  // Runs fn on the platform thread at simulated time `at` (at once if `at` has passed, as
  // soon as every thread is blocked).
  void schedule(TimePoint at, std::function<void()> fn);
  void after(Duration d, std::function<void()> fn) { schedule(now() + d, std::move(fn)); }

  // Joins a thread started by spawn; while it waits the caller does not hold time back.
  void join(std::thread& t);

  // Ends every wait now and makes later waits return at once (waitUntil returns ready()).
  void releaseAll();
  // Replaces the deadlock handler (called without the clock's lock held).
  void onDeadlock(std::function<void()> handler);
  bool deadlocked();  // the handler has run at least once

  // Simulated time since the start.
  Duration elapsed();

 private:
  struct waiter {
    TimePoint deadline;
    Waitable* on = nullptr;  // waitUntil; nullptr for sleepUntil
    bool fired = false;
    bool guest = false;  // a thread unknown to the clock, counted only while it waits
    std::condition_variable cv;
  };
  struct threadRecord {
    bool finished = false;
    bool joined = false;       // someone waits in join()
    bool guestJoiner = false;  // and is not known to the clock
  };

  void enqueue(waiter& w);                                 // with mu_ held
  void await(std::unique_lock<std::mutex>& m, waiter& w);  // with mu_ held, after enqueue
  void advance(std::unique_lock<std::mutex>& m);           // with mu_ held, after the counts change
  void fire(waiter& w);
  void platformLoop();

  std::mutex mu_;
  TimePoint start_;
  TimePoint now_;
  int known_ = 0;    // threads that take part in time
  int blocked_ = 0;  // of those, how many are blocked on the clock (or in join)
  std::list<waiter*> waiters_;
  std::multimap<std::pair<TimePoint, uint64_t>, std::function<void()>> events_;
  uint64_t seq_ = 0;
  uint64_t progress_ = 0;      // changes whenever a thread blocks, wakes, starts or ends
  std::function<void()> due_;  // the event handed to the platform thread
  bool platformIdle_ = false;
  std::condition_variable platformCv_;
  bool released_ = false;
  bool stopping_ = false;
  bool deadlocked_ = false;
  std::function<void()> deadlockHandler_;
  std::map<std::thread::id, std::shared_ptr<threadRecord>> threads_;
  std::thread platform_;
};

}  // namespace tavo
