#pragma once
// What the notification handler hands to the OTA worker: the payloads of RX notifications, oldest
// first (at most 128), and at most one error waiting for the next request. The handler side never
// blocks; the worker waits through the clock so that simulated time sees the wait.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace tavo {

using frameBytes = std::vector<uint8_t>;

class notifyInbox {
 public:
  static constexpr size_t capacity = 128;

  // Handler side. A payload that finds the queue full is dropped and raises the overflow error.
  void putPayload(frameBytes b);
  // Kept only when no error is waiting already.
  void putError(Error e);

  // Worker side.
  void discardPayloads();
  std::optional<Error> takeError();
  // The first payload or error to arrive before `deadline`; none when the deadline passed first.
  // A waiting error comes before the payloads, but for a lost link, which comes after them.
  std::optional<Result<frameBytes>> next(TimePoint deadline);

 private:
  void putErrorLocked(Error e);

  Waitable w_;
  std::deque<frameBytes> q_;
  std::optional<Error> err_;
};

}  // namespace tavo
