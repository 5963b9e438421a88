#pragma once
// The OTA worker: one update of one module, from a request, on a thread of its own, with the
// preflight watchdog beside it. It connects (up to three attempts), runs the update procedure,
// resumes a link lost once erasing began, watches the module's restart after REBOOT and closes
// the link through a bounded teardown. It reports only typed facts and its end, through what its
// starter gives it; it never touches the window or the session.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/error.h"
#include "base/workers.h"
#include "ble/device.h"
#include "ota/guard.h"
#include "update/facts.h"
#include "update/ops.h"
#include "update/request.h"
#include "update/teardown.h"

namespace tavo {

inline constexpr int connectAttempts = 3;
// The attempt whose link reads the characteristics uncached; every other attempt reads them from
// Windows' cache.
inline constexpr int uncachedAttempt = 2;
inline constexpr Duration attemptPause = 1s;
inline constexpr Duration watchdogTick = 1s;
// How long the worker waits for the link's teardown before it reports the outcome anyway: a
// healthy teardown is its 150 ms pause and a few calls that return at once; a release call that
// hangs (some adapters and Windows builds) must not keep the result from the operator.
inline constexpr Duration teardownLimit = 5s;
// After REBOOT the worker watches the link this long for the module's restart to drop it: longer
// than the supervision time-outs Windows and such modules use (a few seconds).
inline constexpr Duration rebootWatch = 10s;
inline constexpr Duration rebootPoll = 100ms;
// A link lost once erasing began is resumed at most this often in one update; the next loss ends
// it. The scanner is looked for this long after each loss, in passes of resumeScanPass (each pass
// also tells the seconds left).
inline constexpr int maxResumes = 3;
inline constexpr Duration resumeWait = 60s;
inline constexpr Duration resumeScanPass = 1s;

// An interruption of the running update (the operator's Ctrl+C, Windows ending the session): the
// worker stops at its next check — an attempt, or the permission to erase — and, when asked to
// stop also while the flash is being written, at the next frame boundary.
struct interruption {
  std::mutex mu;
  std::optional<std::string> reason;  // under mu; the first one stays
  bool whileFlashing = false;         // under mu

  void request(std::string why, bool alsoWhileFlashing);
  // The reason, once one was given.
  std::optional<std::string> requested();
  // The reason, once one was given that also stops the writing of the flash.
  std::optional<std::string> requestedWhileFlashing();
};

// The error an interrupted update ends with.
Error interruptedError(const std::string& reason);

// Raised by the worker when it ends; the watchdog waits on it between ticks.
struct doneSignal {
  Waitable w;
  bool raised = false;
  void raise();
};

// How an update ended.
struct updateEnd {
  Status status;                        // ok: the module took the whole image and REBOOT
  bool flashTouched = false;            // the first erase was sent: the flash may have changed
  std::optional<bool> rebootConfirmed;  // the module's restart dropped the link (none: no REBOOT, or no telling)
  int linkLosses = 0;                   // links lost once erasing began
  int resumes = 0;                      // of them, resumed: the module found again as the update left it
};

// Where the worker reports. `post` from the worker's own threads, in order (it may wait for room);
// `tryPost` from the platform's threads (it never waits). `ended` once, last.
struct updateReporter {
  std::function<void(updateFact)> post;
  std::function<void(updateFact)> tryPost;
  std::function<void(updateEnd)> ended;
};

// Everything the worker needs, taken when the update starts. It holds what it reports to and runs
// on shared: a worker hung in a platform call may outlive its session.
struct otaJob {
  updateRequest request;
  std::shared_ptr<connectGuard> guard;
  std::shared_ptr<interruption> stop;
  std::shared_ptr<doneSignal> done;
  std::shared_ptr<linkOps> link;
  std::shared_ptr<systemOps> system;
  updateReporter report;
  std::shared_ptr<workerSet> workers;       // where the link's teardown and a reconnection run
  std::shared_ptr<teardownBook> teardowns;  // its teardowns that have not returned
};

void otaWorker(const otaJob& job);
// Fires `alarm` with the stage of the last progress once the guard expires; ends without it as
// soon as `done` is raised.
void watchdog(std::shared_ptr<connectGuard> guard, std::shared_ptr<doneSignal> done,
              std::function<void(std::string stage)> alarm);

}  // namespace tavo
