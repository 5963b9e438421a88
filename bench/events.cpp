#include <algorithm>
#include <vector>

#include "app/events.h"
#include "app/handle.h"
#include "app/session.h"
#include "app/wall.h"
#include "base/clock.h"
#include "base/format.h"
#include "figures.h"
#include "measure.h"
#include "headless/ui.h"

namespace tavo::bench {
namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The median tick that drains 300 records of one kind into the headless window, and the median
// of only taking them off the queue.
struct tickTimes {
  double handle = 0, drainOnly = 0;
};

tickTimes ticks(const std::function<void(const eventPoster&, int)>& post) {
  ManualClock clk;
  ScopedClock use(clk);
  pinWallClock(clk.now(), civilTime{2025, 12, 25, 9, 5, 7});
  headlessUi ui;
  scannerSession session(frontEnd{.ui = &ui}, winrtPlatform());
  const eventPoster events = session.poster();
  std::vector<double> handled, drained;
  for (int t = 0; t < 40; ++t) {
    for (int i = 0; i < eventsPerTick; ++i) post(events, t * eventsPerTick + i);
    int n = 0;
    handled.push_back(seconds([&] { n = handleEvents(session); }));
    for (int i = 0; i < eventsPerTick; ++i) post(events, i);
    drained.push_back(seconds([&] {
      for (int i = 0; i < eventsPerTick && session.events->tryTake(); ++i) {
      }
    }));
    clk.advance(33ms);
  }
  unpinWallClock();
  return {median(handled), median(drained)};
}

}  // namespace

std::vector<row> eventFigures() {
  std::vector<row> rows;

  // The longest line an update logs: a verbose WRITE_DATA frame of 235 bytes.
  std::vector<uint8_t> frame(244);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 37);
  const std::string verbose = fmt("WRITE_DATA WRITE -> % X", frame);
  const tickTimes logs = ticks([&](const eventPoster& e, int) { e.log(verbose); });
  rows.push_back({"handleEvents: 300 verbose log lines", ms(logs.handle), "queue drain only " + ms(logs.drainOnly),
                  times(logs.handle / logs.drainOnly), "< 5 ms", logs.handle < 5e-3});
  const tickTimes progress = ticks([&](const eventPoster& e, int i) {
    const int end = (i + 1) * 235;
    e.post(ev::reported{otaProgress{.stage = updateStage::write,
                                    .percent = 20 + int(int64_t(end) * 78 / 67108864),
                                    .written = uint64_t(end),
                                    .total = 67108864}});
  });
  rows.push_back({"handleEvents: 300 progress records", ms(progress.handle),
                  "queue drain only " + ms(progress.drainOnly), times(progress.handle / progress.drainOnly), "< 5 ms",
                  progress.handle < 5e-3});
  return rows;
}

}  // namespace tavo::bench
