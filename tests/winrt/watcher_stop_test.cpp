#include <gtest/gtest.h>

#include <vector>

#include "base/clock.h"
#include "winrt/watcher_stop.h"

namespace tavo {
namespace {

// Reads the given statuses in turn, repeating the last.
struct StatusScript {
  std::vector<Result<int32_t>> reads;
  size_t n = 0;
  Result<int32_t> operator()() { return reads[std::min(n++, reads.size() - 1)]; }
};

TEST(WaitWatcherStop, Outcomes) {
  struct Case {
    std::vector<Result<int32_t>> reads;
    std::string error;  // empty: success
    Duration waited;
  } cases[] = {
      {{3}, "", 0ms},
      {{2, 2, 3}, "", 100ms},
      {{2, 4}, "watcher aborted (status=4)", 50ms},
      {{2}, "watcher stop timeout (status=2)", 3000ms},
      {{2, fail("WinRT slot 7: HRESULT 0x80004005")}, "WinRT slot 7: HRESULT 0x80004005", 50ms},
  };
  for (auto& c : cases) {
    ManualClock mc;
    ScopedClock use(mc);
    StatusScript s{c.reads};
    Status r = waitWatcherStop(std::ref(s), 3, 4, 3s);
    EXPECT_EQ(r ? "" : r.error().text, c.error);
    EXPECT_EQ(mc.slept(), c.waited) << c.error;
  }
}

}  // namespace
}  // namespace tavo
