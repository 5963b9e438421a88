#pragma once
// Waiting until a Windows watcher (advertisement or device watcher) has really stopped.

#include <cstdint>
#include <functional>

#include "base/clock.h"
#include "base/error.h"

namespace tavo {

// Polls `status` every 50 ms (the first read at once) until it reads `stopped`; `aborted` and
// the end of `limit` are errors naming the last status.
Status waitWatcherStop(const std::function<Result<int32_t>()>& status, int32_t stopped, int32_t aborted,
                       Duration limit);

}  // namespace tavo
