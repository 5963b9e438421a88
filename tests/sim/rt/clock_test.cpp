// The simulated clock: time moves only when every known thread waits on it.
#include "sim/rt/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/format.h"

namespace tavo {
namespace {

// What happened, and at which simulated time.
struct journal {
  std::mutex mu;
  std::vector<std::string> lines;
  void add(simClock& c, const std::string& what) {
    std::lock_guard lk(mu);
    lines.push_back(fmt("%s@%s", what, durationText(c.elapsed())));
  }
};

TEST(SimClock, TwoSleepersNeverPushTimePastEachOther) {
  simClock c;
  journal j;
  std::thread a = c.spawn([&] {
    c.sleepFor(3s);
    j.add(c, "a");
  });
  std::thread b = c.spawn([&] {
    c.sleepFor(1s);
    j.add(c, "b");
    c.sleepFor(1s);
    j.add(c, "b");
  });
  c.join(a);
  c.join(b);
  EXPECT_EQ(j.lines, (std::vector<std::string>{"b@1s", "b@2s", "a@3s"}));
  EXPECT_EQ(c.elapsed(), 3s);
}

TEST(SimClock, WaitWokenByAnotherThread) {
  simClock c;
  Waitable w;
  bool flag = false;
  std::thread t = c.spawn([&] {
    c.sleepFor(2s);
    {
      std::lock_guard lk(w.mu);
      flag = true;
    }
    c.wake(w);
  });
  std::unique_lock lk(w.mu);
  EXPECT_TRUE(c.waitUntil(w, lk, c.now() + 10s, [&] { return flag; }));
  EXPECT_EQ(c.elapsed(), 2s);  // woken at once, not at the deadline
  lk.unlock();
  c.join(t);
}

TEST(SimClock, WaitEndsAtItsDeadline) {
  simClock c;
  Waitable w;
  std::unique_lock lk(w.mu);
  EXPECT_FALSE(c.waitUntil(w, lk, c.now() + 5s, [] { return false; }));
  EXPECT_EQ(c.elapsed(), 5s);
  EXPECT_TRUE(lk.owns_lock());
}

TEST(SimClock, LongWaitsCostNoRealTime) {
  simClock c;
  auto real = std::chrono::steady_clock::now();
  Waitable w;
  std::unique_lock lk(w.mu);
  EXPECT_FALSE(c.waitUntil(w, lk, c.now() + 35s, [] { return false; }));
  for (int i = 0; i < 1000; ++i) c.sleepFor(5ms);  // a poll loop
  EXPECT_EQ(c.elapsed(), 40s);
  EXPECT_LT(std::chrono::steady_clock::now() - real, 5s);
}

TEST(SimClock, ScheduledEventsRunInOrderOnThePlatformThread) {
  simClock c;
  journal j;
  std::thread::id platformThread;
  c.after(3s, [&] { j.add(c, "third"); });
  c.after(1s, [&] {
    platformThread = std::this_thread::get_id();
    j.add(c, "first");
  });
  c.after(2s, [&] { j.add(c, "second"); });
  c.after(1s, [&] { j.add(c, "first again"); });  // same time: in scheduling order
  c.sleepFor(2s);
  j.add(c, "sleeper");  // events at the same instant run before the thread wakes
  c.sleepFor(2s);
  EXPECT_EQ(j.lines, (std::vector<std::string>{"first@1s", "first again@1s", "second@2s", "sleeper@2s", "third@3s"}));
  EXPECT_NE(platformThread, std::this_thread::get_id());
}

TEST(SimClock, EventWakesAWaiter) {
  simClock c;
  Waitable w;
  bool delivered = false;
  c.after(700ms, [&] {
    {
      std::lock_guard lk(w.mu);
      delivered = true;
    }
    c.wake(w);
  });
  std::unique_lock lk(w.mu);
  EXPECT_TRUE(c.waitUntil(w, lk, kNever, [&] { return delivered; }));
  EXPECT_EQ(c.elapsed(), 700ms);
}

TEST(SimClock, ARunningThreadHoldsTimeBack) {
  simClock c;
  std::atomic<bool> go{false};
  std::atomic<int64_t> seen{-1};
  std::thread busy = c.spawn([&] {
    while (!go) std::this_thread::yield();  // running, not waiting on the clock
    seen = c.elapsed().count();
  });
  std::thread sleeper = c.spawn([&] { c.sleepFor(1s); });
  std::this_thread::sleep_for(20ms);  // real time: the sleeper must not have been woken
  EXPECT_EQ(c.elapsed(), 0s);
  go = true;
  c.join(busy);
  c.join(sleeper);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(c.elapsed(), 1s);
}

TEST(SimClock, DeadlockIsReported) {
  simClock c;
  std::atomic<int> reports{0};
  c.onDeadlock([&] {
    ++reports;
    c.releaseAll();
  });
  Waitable w;
  std::unique_lock lk(w.mu);
  EXPECT_FALSE(c.waitUntil(w, lk, kNever, [] { return false; }));
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(c.deadlocked());
}

TEST(SimClock, DeadlockAcrossThreads) {
  simClock c;
  c.onDeadlock([&] { c.releaseAll(); });
  Waitable w;
  std::thread t = c.spawn([&] {
    std::unique_lock lk(w.mu);
    c.waitUntil(w, lk, kNever, [] { return false; });
  });
  c.join(t);  // the joiner waits too: nobody can ever wake the worker
  EXPECT_TRUE(c.deadlocked());
}

TEST(SimClock, Deterministic) {
  auto run = [] {
    simClock c;
    journal j;
    std::vector<std::thread> ts;
    for (int i = 0; i < 4; ++i)
      ts.push_back(c.spawn([&, i] {
        for (int k = 0; k < 5; ++k) {
          c.sleepFor(std::chrono::milliseconds(7 * (i + 1)));
          j.add(c, std::to_string(i));
        }
      }));
    for (auto& t : ts) c.join(t);
    std::vector<std::string> times;
    for (auto& l : j.lines) times.push_back(l.substr(l.find('@')));
    return std::make_pair(times, c.elapsed());
  };
  auto first = run();
  EXPECT_EQ(first.second, 140ms);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(run(), first);
}

}  // namespace
}  // namespace tavo
