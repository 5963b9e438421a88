#pragma once
// The two-pass BLE search of step 4, over any scan function: a 5 s pass, and a 10 s pass when
// the first failed, found nothing, or missed the scanner expected from step 1.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/sinks.h"
#include "ble/device.h"

namespace tavo {

// What one scan (or the whole search) gives: the devices seen, in list order, and the error
// that ended it, if any. The devices are kept also when there is an error.
struct scanResult {
  std::vector<device> devices;
  std::optional<Error> err;
};

using ScanFn = std::function<scanResult(Duration)>;

inline constexpr Duration firstPassTime = 5s;
inline constexpr Duration secondPassTime = 10s;
inline constexpr Duration passPause = 1s;

// True when a first pass calls for a second one.
bool needSecondPass(const scanResult& first, uint64_t expected);

// Runs the passes and merges their devices; only the last pass's error counts. `log` gets the
// lines about the second pass, `sleep` the pause before it.
scanResult searchBLE(const ScanFn& scan, uint64_t expected, const LogSink& log,
                     const std::function<void(Duration)>& sleep);

}  // namespace tavo
