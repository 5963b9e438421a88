#include "winrt/watcher_stop.h"

#include "base/format.h"

namespace tavo {

Status waitWatcherStop(const std::function<Result<int32_t>()>& status, int32_t stopped, int32_t aborted,
                       Duration limit) {
  Clock& c = clock();
  const TimePoint deadline = c.now() + limit;
  for (;;) {
    Result<int32_t> s = status();
    if (!s) return fail(s.error());
    if (*s == stopped) return ok();
    if (*s == aborted) return failf("watcher aborted (status=%d)", *s);
    if (c.now() >= deadline) return failf("watcher stop timeout (status=%d)", *s);
    c.sleepFor(50ms);
  }
}

}  // namespace tavo
