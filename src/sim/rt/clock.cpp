#include "sim/rt/clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tavo {
namespace {

thread_local const simClock* member = nullptr;  // the clock this thread takes part in

}  // namespace

simClock::simClock(TimePoint start) : start_(start), now_(start) {
  deadlockHandler_ = [] {
    std::fputs("simulated clock: deadlock: every thread waits forever and no event is pending\n", stderr);
    std::abort();
  };
  member = this;
  known_ = 2;  // the creating thread and the platform thread
  platform_ = std::thread([this] { platformLoop(); });
}

simClock::~simClock() {
  {
    std::lock_guard m(mu_);
    stopping_ = true;
    released_ = true;
    for (waiter* w : waiters_) w->cv.notify_all();
    platformCv_.notify_all();
  }
  platform_.join();
  if (member == this) member = nullptr;
}

TimePoint simClock::now() {
  std::lock_guard m(mu_);
  return now_;
}

Duration simClock::elapsed() {
  std::lock_guard m(mu_);
  return now_ - start_;
}

void simClock::enqueue(waiter& w) {
  w.guest = member != this;
  if (w.guest) ++known_;
  waiters_.push_back(&w);
  ++blocked_;
  ++progress_;
}

void simClock::await(std::unique_lock<std::mutex>& m, waiter& w) {
  advance(m);
  w.cv.wait(m, [&] { return w.fired || released_; });
  if (!w.fired) {  // released: leave the queue ourselves
    waiters_.remove(&w);
    --blocked_;
  }
  if (w.guest) {
    --known_;
    advance(m);
  }
}

void simClock::fire(waiter& w) {
  w.fired = true;
  --blocked_;
  ++progress_;
  w.cv.notify_all();
}

void simClock::sleepUntil(TimePoint t) {
  std::unique_lock m(mu_);
  if (t <= now_ || released_) return;
  waiter w;
  w.deadline = t;
  enqueue(w);
  await(m, w);
}

bool simClock::waitUntil(Waitable& w, std::unique_lock<std::mutex>& lk, TimePoint deadline,
                         const std::function<bool()>& ready) {
  for (;;) {
    if (ready()) return true;
    std::unique_lock m(mu_);
    if (released_ || deadline <= now_) {
      m.unlock();
      return ready();
    }
    waiter wt;
    wt.deadline = deadline;
    wt.on = &w;
    // Queued before the caller's lock is given up: a waker that changes the state after this
    // point finds the waiter in the queue.
    enqueue(wt);
    lk.unlock();
    await(m, wt);
    m.unlock();
    lk.lock();
  }
}

// Waiters of this clock sleep on their own records, never on w.cv; w itself is not touched, so a
// waiter that returns and destroys w while the waker is still here is no harm.
void simClock::wake(Waitable& w) {
  std::lock_guard m(mu_);
  for (auto it = waiters_.begin(); it != waiters_.end();) {
    waiter* x = *it;
    if (x->on == &w) {
      it = waiters_.erase(it);
      fire(*x);
    } else {
      ++it;
    }
  }
}

std::thread simClock::spawn(std::function<void()> fn) {
  std::lock_guard m(mu_);
  ++known_;
  auto rec = std::make_shared<threadRecord>();
  std::thread t([this, rec, fn = std::move(fn)]() mutable {
    member = this;
    fn();
    fn = nullptr;
    std::unique_lock m(mu_);
    threads_.erase(std::this_thread::get_id());
    rec->finished = true;
    --known_;
    ++progress_;
    if (rec->joined) {
      --blocked_;  // the joiner runs again
      if (rec->guestJoiner) --known_;
    }
    member = nullptr;
    advance(m);
  });
  threads_[t.get_id()] = rec;  // still under mu_, so before the thread can finish
  return t;
}

void simClock::join(std::thread& t) {
  {
    std::unique_lock m(mu_);
    auto it = threads_.find(t.get_id());
    if (it != threads_.end() && !it->second->finished) {
      it->second->joined = true;
      it->second->guestJoiner = member != this;
      if (it->second->guestJoiner) ++known_;
      ++blocked_;
      advance(m);
    }
  }
  t.join();
}

void simClock::schedule(TimePoint at, std::function<void()> fn) {
  std::unique_lock m(mu_);
  events_.emplace(std::make_pair(at, seq_++), std::move(fn));
  advance(m);
}

void simClock::releaseAll() {
  std::lock_guard m(mu_);
  released_ = true;
  for (waiter* w : waiters_) w->cv.notify_all();
}

void simClock::onDeadlock(std::function<void()> handler) {
  std::lock_guard m(mu_);
  deadlockHandler_ = std::move(handler);
}

bool simClock::deadlocked() {
  std::lock_guard m(mu_);
  return deadlocked_;
}

void simClock::advance(std::unique_lock<std::mutex>& m) {
  if (stopping_ || released_ || blocked_ < known_) return;
  TimePoint nextEvent = events_.empty() ? kNever : events_.begin()->first.first;
  TimePoint nextWake = kNever;
  for (waiter* w : waiters_) nextWake = std::min(nextWake, w->deadline);
  if (platformIdle_ && !events_.empty() && nextEvent <= nextWake) {
    now_ = std::max(now_, nextEvent);
    due_ = std::move(events_.begin()->second);
    events_.erase(events_.begin());
    platformIdle_ = false;
    --blocked_;
    platformCv_.notify_all();
    return;
  }
  if (nextWake == kNever) {
    deadlocked_ = true;
    std::function<void()> handler = deadlockHandler_;
    m.unlock();
    handler();
    m.lock();
    return;
  }
  now_ = std::max(now_, nextWake);
  for (auto it = waiters_.begin(); it != waiters_.end();) {
    waiter* w = *it;
    if (w->deadline <= now_) {
      it = waiters_.erase(it);
      fire(*w);
    } else {
      ++it;
    }
  }
}

void simClock::platformLoop() {
  member = this;
  std::unique_lock m(mu_);
  constexpr auto stallWarning = std::chrono::seconds(30);
  for (;;) {
    platformIdle_ = true;
    ++blocked_;
    advance(m);
    uint64_t seen = progress_;
    auto stalled = std::chrono::seconds(0);
    bool warned = false;
    while (!platformCv_.wait_for(m, std::chrono::seconds(1), [&] { return due_ != nullptr || stopping_; })) {
      if (progress_ != seen || blocked_ <= 1) {
        seen = progress_;
        stalled = std::chrono::seconds(0);
        continue;
      }
      stalled += std::chrono::seconds(1);
      if (stalled >= stallWarning && !warned) {
        warned = true;
        std::fprintf(stderr,
                     "simulated clock: no progress for 30 s of real time; %d of %d threads wait on the clock, "
                     "the others are blocked elsewhere (std::thread::join of a spawned thread instead of "
                     "simClock::join?)\n",
                     blocked_ - 1, known_ - 1);
      }
    }
    if (!due_) break;
    std::function<void()> fn = std::move(due_);
    due_ = nullptr;
    m.unlock();
    fn();
    fn = nullptr;
    m.lock();
  }
  platformIdle_ = false;
}

}  // namespace tavo
