#pragma once
// What worker tasks tell the UI thread: one typed record per message, through one bounded queue
// per session that the UI thread drains on its timer.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/overloaded.h"
#include "base/sinks.h"
#include "ble/device.h"
#include "devices/paired.h"
#include "update/facts.h"

namespace tavo {

struct connectGuard;

// The records, one small struct per kind.
namespace ev {
struct log {
  std::string text;
};
// What the update's worker, its link or its procedure reports (a stage, the link's MTU, an attempt,
// a lost link, ...).
struct reported {
  updateFact fact;
};
struct scanDone {
  std::vector<device> devices;
  std::optional<Error> err;
};
struct otaDone {
  std::optional<Error> err;             // none: the module took the whole image and REBOOT
  bool flashTouched = false;            // the first erase was sent: the flash may have changed
  std::shared_ptr<connectGuard> guard;  // compared by identity only
  // After REBOOT: whether the module's restart dropped the link (none: not sent, or the link
  // cannot tell).
  std::optional<bool> rebootConfirmed;
  int linkLosses = 0;  // links lost once erasing began
  int resumes = 0;     // of them, resumed with the module as the update left it
};
struct otaPreflightTimeout {
  std::string stage;
  std::shared_ptr<connectGuard> guard;
};
// A listing of the Windows Bluetooth devices: the first one of a preparation (the baseline) or
// a later one; `targetID` is the row selected when it started.
struct pairListing {
  std::vector<pairedDevice> pairs;
  std::optional<Error> err;
  std::string targetID;
};
struct pairBaselineDone : pairListing {};
struct pairListDone : pairListing {};
// A pairing or an unpairing: the device's ID and Windows' status (-1 when the worker never got one).
struct pairResult {
  std::optional<Error> err;
  std::string targetID;
  int32_t pairStatus = -1;
};
struct pairConfirmDone : pairResult {};
struct unpairDone : pairResult {};
}  // namespace ev

using uiEvent = std::variant<ev::log, ev::reported, ev::scanDone, ev::otaDone, ev::otaPreflightTimeout,
                             ev::pairBaselineDone, ev::pairListDone, ev::pairConfirmDone, ev::unpairDone>;

// The kind's name ("log", "reported", "scanDone", "otaDone", "otaPreflightTimeout",
// "pairBaselineDone", "pairListDone", "pairConfirmDone", "unpairDone"), for logs and reports.
std::string_view kindOf(const uiEvent& e);

// A record as the UI thread takes it: the event and when it was posted.
struct uiRecord {
  uiEvent event;
  TimePoint at{};
};

// First in, first out, with a fixed number of places. Posting into a full queue waits for room;
// taking never waits.
class uiQueue {
 public:
  explicit uiQueue(size_t capacity) : capacity_(capacity) {}
  void post(uiEvent e);
  // Never waits: a record that finds the queue full is dropped and counted; the next record that
  // finds room is preceded by one log line with the count. For platform threads, which must not
  // block.
  void tryPost(uiEvent e);
  std::optional<uiRecord> tryTake();
  size_t size();
  size_t capacity() const { return capacity_; }
  // Posters waiting for room right now.
  size_t waiting();

 private:
  // The wait for room is a plain one: the UI thread frees places without the clock moving, and
  // the simulated clock must not jump while a poster waits.
  std::mutex mu_;
  std::condition_variable room_;
  std::deque<uiRecord> items_;
  void notedDropsLocked(TimePoint now);  // with mu_ held and room for two
  size_t capacity_;
  size_t waiting_ = 0;
  size_t dropped_ = 0;  // by tryPost, since the last note of them
};

inline constexpr size_t uiQueueCapacity = 4096;
inline constexpr int eventsPerTick = 300;

// How a worker reports: into its session's queue, which it keeps alive (a worker hung in a
// platform call may outlive the session that started it). Any thread.
struct eventPoster {
  std::shared_ptr<uiQueue> queue;

  void post(uiEvent e) const { queue->post(std::move(e)); }
  void log(const std::string& text) const { post(ev::log{text}); }
  LogSink logSink() const;
  // For lines of platform threads (event handlers): never blocks (uiQueue::tryPost).
  LogSink platformLogSink() const;
};

}  // namespace tavo
