#pragma once
// What worker tasks tell the UI thread: one record per message, through one bounded queue that
// the UI thread drains on its timer.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "ble/device.h"
#include "pairing/device.h"

namespace tavo {

struct connectGuard;

namespace kind {
inline constexpr const char* log = "log";
inline constexpr const char* progress = "progress";
inline constexpr const char* scanDone = "scanDone";
inline constexpr const char* otaDone = "otaDone";
inline constexpr const char* otaPreflightTimeout = "otaPreflightTimeout";
inline constexpr const char* pairBaselineDone = "pairBaselineDone";
inline constexpr const char* pairListDone = "pairListDone";
inline constexpr const char* pairConfirmDone = "pairConfirmDone";
inline constexpr const char* unpairDone = "unpairDone";
}  // namespace kind

struct uiEvent {
  std::string kind;
  std::string text;
  int percent = 0;
  std::vector<device> devices;
  std::optional<Error> err;
  bool destructive = false;
  std::shared_ptr<connectGuard> guard;  // compared by identity only
  std::vector<pairedDevice> pairs;
  std::string targetID;
  int32_t pairStatus = -1;
  TimePoint at{};  // when it was posted (set by the queue)
};

// First in, first out, with a fixed number of places. Posting into a full queue waits for room;
// taking never waits.
class uiQueue {
 public:
  explicit uiQueue(size_t capacity) : capacity_(capacity) {}
  void post(uiEvent e);
  std::optional<uiEvent> tryTake();
  size_t size();
  size_t capacity() const { return capacity_; }
  // Posters waiting for room right now.
  size_t waiting();

 private:
  // The wait for room is a plain one: the UI thread frees places without the clock moving, and
  // the simulated clock must not jump while a poster waits.
  std::mutex mu_;
  std::condition_variable room_;
  std::deque<uiEvent> items_;
  size_t capacity_;
  size_t waiting_ = 0;
};

inline constexpr size_t uiQueueCapacity = 4096;
inline constexpr int eventsPerTick = 300;

// The process-wide queue.
uiQueue& uiEvents();

// The sinks every worker reports through. Any thread.
void workerLog(const std::string& text);
void workerProgress(const std::string& text, int percent);

}  // namespace tavo
