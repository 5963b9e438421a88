// The connection events of a link and the bounds of an update over each link model.

#include <gtest/gtest.h>

#include "sim/ble/timing.h"

namespace tavo::sim {
namespace {

constexpr TimePoint t0 = TimePoint{} + 10s;
const linkParameters base{.interval = {}, .latency = 0, .timeout = 4s};

// Three events at 60 ms, then 30 ms for good: events at 0, 60, 120, 180, 210, 240, ...
eventGrid windowsLike() {
  const intervalStep steps[] = {{60ms, 3}, {30ms}};
  return eventGrid(t0, steps, base);
}

TEST(eventGrid, EventsFollowTheSequence) {
  const eventGrid g = windowsLike();
  struct eventCase {
    Duration at;
    Duration next;
    int64_t index;
  } cases[] = {
      {-1ms, 0ms, 0},    {0ms, 60ms, 1},    {59ms, 60ms, 1},   {60ms, 120ms, 2},
      {170ms, 180ms, 3}, {180ms, 210ms, 4}, {211ms, 240ms, 5}, {1000ms, 1020ms, 31},
  };
  for (const eventCase& c : cases) {
    EXPECT_EQ(g.after(t0 + c.at), t0 + c.next) << c.at;
    EXPECT_EQ(g.indexAfter(t0 + c.at), c.index) << c.at;
    EXPECT_EQ(g.at(c.index), t0 + c.next) << c.at;
  }
  EXPECT_EQ(g.parametersAt(t0 - 1s).interval, 60ms);
  EXPECT_EQ(g.parametersAt(t0 + 179ms).interval, 60ms);
  EXPECT_EQ(g.parametersAt(t0 + 180ms).interval, 30ms);
  EXPECT_EQ(g.nextChange(t0), t0 + 180ms);
  EXPECT_EQ(g.nextChange(t0 + 180ms), std::nullopt);
}

TEST(eventGrid, AChangeTakesOverFromItsEvent) {
  const linkParameters fast{.interval = 15ms, .latency = 0, .timeout = 2s};
  eventGrid g = windowsLike();
  g.changeFrom(5, fast);  // inside the 30 ms stretch
  EXPECT_EQ(g.at(4), t0 + 210ms);
  EXPECT_EQ(g.at(5), t0 + 240ms);
  EXPECT_EQ(g.at(6), t0 + 255ms);
  EXPECT_EQ(g.after(t0 + 240ms), t0 + 255ms);
  EXPECT_EQ(g.parametersAt(t0 + 250ms), fast);
  EXPECT_EQ(g.nextChange(t0 + 180ms), t0 + 240ms);

  g = windowsLike();
  g.changeFrom(2, fast);  // before the scanner's own 30 ms began: that never comes
  EXPECT_EQ(g.at(2), t0 + 120ms);
  EXPECT_EQ(g.at(3), t0 + 135ms);
  EXPECT_EQ(g.nextChange(t0), t0 + 120ms);
  EXPECT_EQ(g.nextChange(t0 + 120ms), std::nullopt);

  g = windowsLike();
  g.changeFrom(3, {.interval = 30ms, .latency = 0, .timeout = 4s});  // what it would run at anyway
  EXPECT_EQ(g.at(4), t0 + 210ms);
  EXPECT_EQ(g.nextChange(t0), t0 + 180ms);
}

// A stretch of zero events is the last one: it runs for good, and what follows it never comes.
TEST(eventGrid, AStretchOfNoEventsRunsForGood) {
  const intervalStep steps[] = {{60ms, 0}, {30ms}};
  const eventGrid g(t0, steps, base);
  EXPECT_EQ(g.after(t0 + 100ms), t0 + 120ms);
  EXPECT_EQ(g.at(100), t0 + 6s);
  EXPECT_EQ(g.indexAfter(t0 + 6s), 101);
  EXPECT_EQ(g.parametersAt(t0 + 10s).interval, 60ms);
  EXPECT_EQ(g.nextChange(t0 - 1ns), std::nullopt);
}

// Where one stretch gives way to the next after a change that moved the anchor: the last event
// of the old stretch, the new stretch's first event (later than the old interval would have put
// it), and the instants on either side of it.
TEST(eventGrid, TheEdgesOfAMovedStretch) {
  const linkParameters fast{.interval = 15ms, .latency = 0, .timeout = 2s};
  eventGrid g = windowsLike();
  g.changeFrom(5, fast, 1250us);  // events 0, 60, 120, 180, 210, then 241.25, 256.25, ...
  const TimePoint moved = t0 + 241250us;
  EXPECT_EQ(g.at(4), t0 + 210ms);
  EXPECT_EQ(g.at(5), moved);
  EXPECT_EQ(g.at(6), moved + 15ms);
  EXPECT_EQ(g.after(t0 + 210ms), moved) << "not where the old interval would have put event 5";
  EXPECT_EQ(g.after(t0 + 240ms), moved);
  EXPECT_EQ(g.after(moved - 1ns), moved);
  EXPECT_EQ(g.after(moved), moved + 15ms);
  EXPECT_EQ(g.indexAfter(t0 + 209ms), 4);
  EXPECT_EQ(g.indexAfter(t0 + 240ms), 5);
  EXPECT_EQ(g.indexAfter(moved), 6);
  EXPECT_EQ(g.parametersAt(moved - 1ns).interval, 30ms);
  EXPECT_EQ(g.parametersAt(moved), fast);
  EXPECT_EQ(g.nextChange(moved - 1ns), moved);
  EXPECT_EQ(g.nextChange(moved), std::nullopt);
}

TEST(linkBounds, WriteSeenCompleteAtTheNextStatusRead) {
  EXPECT_EQ(seenComplete(0ms), 0ms);
  EXPECT_EQ(seenComplete(1ns), 5ms);
  EXPECT_EQ(seenComplete(5ms), 5ms);
  EXPECT_EQ(seenComplete(7500us), 10ms);
  EXPECT_EQ(seenComplete(30ms), 30ms);
}

// 1 MiB at MTU 247: 256 pages, 4463 data frames. On a link whose writes complete one interval
// after they start and are answered one interval later, the update measured 98.410 / 169.230 /
// 310.875 s at 7.5 / 15 / 30 ms.
TEST(linkBounds, LatencyModel) {
  const updateShape mib{256, 4463};
  EXPECT_EQ(latencyBound(mib, 7500us, 15ms), 98410ms);
  EXPECT_EQ(latencyBound(mib, 15ms, 30ms), 169230ms);
  EXPECT_EQ(latencyBound(mib, 30ms, 60ms), 310875ms);
  // A write seen complete after its answer came: the write's time counts.
  EXPECT_EQ(latencyBound({1, 1}, 12ms, 3ms), 2 * 15ms + (15ms + 20ms) + (15ms + 5ms) + 15ms + 150ms);
}

// A write is seen complete only at a status read, every 5 ms: one queued 12 ms after it starts is
// seen at 15 ms, later than its answer (which leaves at the first event after 12.5 ms, 1.25 ms
// later). Every request then lasts 15 ms: 4 x 15 ms, the pauses of 20 and 5 ms, REBOOT's write
// and its 150 ms.
TEST(linkBounds, EventModelWaitsForTheStatusRead) {
  const intervalStep steps[] = {{1250us}};
  const eventGrid g(t0, steps, base);
  EXPECT_EQ(eventBound({1, 1}, g, t0, {.writeDelay = 12ms, .answerTime = 0ms, .eraseTime = 0ms}),
            4 * 15ms + 20ms + 5ms + 15ms + 150ms);
}

// A write queued 12 ms after it starts misses the event 5 ms after the first start, and every
// event 12 ms after a request starts: each packet leaves at the event after that, its answer one
// event (30 ms) later. NVDS_TYPE is answered at 60 ms from the first event, GET_STR_BASE at 120,
// the erase at 180 (then 20 ms), the data frame at 270 (then 5 ms); REBOOT's write is seen 15 ms
// after it starts, then 150 ms: 440 ms after the first event, 445 after the start.
TEST(linkBounds, EventModelWaitsForTheWriteToBeQueued) {
  const intervalStep steps[] = {{30ms}};
  const eventGrid g(t0, steps, base);
  EXPECT_EQ(eventBound({1, 1}, g, t0 - 5ms, {.writeDelay = 12ms, .answerTime = 0ms, .eraseTime = 0ms}), 445ms);
}

// The walk along the events and the closed form are two derivations of one bound.
TEST(linkBounds, EventModelWalkEqualsTheClosedForm) {
  for (Duration interval : {Duration(7500us), Duration(10ms), Duration(15ms), Duration(30ms), Duration(50ms)})
    for (Duration offset : {Duration(0ms), Duration(1ms), Duration(4999us), Duration(7499us)})
      for (Duration erase : {Duration(0ms), Duration(10ms), Duration(25ms)})
        for (Duration answer : {Duration(0ms), Duration(2ms)})
          for (updateShape f : {updateShape{1, 1}, updateShape{2, 22}, updateShape{256, 4463}}) {
            const intervalStep steps[] = {{interval}};
            const eventGrid g(t0, steps, base);
            const TimePoint start = t0 - std::min(offset, interval - 1ns);
            const Duration toFirst = g.after(start) - start;
            EXPECT_EQ(eventBound(f, g, start, {.answerTime = answer, .eraseTime = erase}),
                      fixedIntervalBound(f, interval, toFirst, answer, erase))
                << interval << " " << offset << " " << erase << " " << answer << " " << f.writes;
          }
}

// One page and one data frame over 60 ms events that turn 30 ms at event 2, 10 ms before event 0:
// NVDS_TYPE leaves at 0, answered at 60; GET_STR_BASE leaves at 120, answered at 150; the erase
// leaves at 180, erased and answered at 210, then 20 ms; the data frame leaves at 240, answered
// at 270, then 5 ms; REBOOT's pause ends at 425.
TEST(linkBounds, EventModelAlongASequence) {
  const intervalStep steps[] = {{60ms, 2}, {30ms}};
  const eventGrid g(t0, steps, base);
  EXPECT_EQ(eventBound({1, 1}, g, t0 - 10ms, {.answerTime = 0ms, .eraseTime = 10ms}), 435ms);
  // A write that is queued 1 ms after it starts is seen complete 5 ms after it starts.
  EXPECT_EQ(eventBound({1, 1}, g, t0 - 10ms, {.writeDelay = 1ms, .answerTime = 0ms, .eraseTime = 10ms}), 435ms + 5ms);
}

}  // namespace
}  // namespace tavo::sim
