#pragma once
// Starting an update ("Обновить прошивку"): the questions on the UI thread, then the OTA worker
// and the preflight watchdog.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/events.h"
#include "app/ops.h"
#include "app/teardown.h"
#include "app/workers.h"
#include "base/clock.h"
#include "ble/device.h"
#include "ota/guard.h"
#include "winrt/platform.h"

namespace tavo {

struct otaSession;

// How the two questions of "Обновить прошивку" begin: a front end that answers them from its own
// options (the command line's --yes and --force-mac) tells them apart by these.
inline constexpr std::string_view macQuestionHead = "MAC выбранного устройства отличается от шага 1.";
inline constexpr std::string_view startQuestionHead = "Устройство: ";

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
// it. The scanner is looked for this long after each loss, in passes of resumeScanPass.
inline constexpr int maxResumes = 3;
inline constexpr Duration resumeWait = 60s;
inline constexpr Duration resumeScanPass = 2s;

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

enum class interruptResult {
  idle,         // no update runs
  beforeErase,  // the flash stays untouched: erasing will not start
  duringFlash,  // erasing began: the update stops at the next frame boundary, the module half-written
  tooLate,      // erasing began and the update goes on (the request did not ask to stop it then)
};
// Asks the running update to stop (UI thread): before erasing always; once erasing began only
// when evenWhileFlashing says so.
interruptResult interruptUpdate(otaSession& s, const std::string& reason, bool evenWhileFlashing = true);
// Erasing or writing runs: from the permission to erase until the update ends (the module's flash
// may be changing).
bool flashing(const otaSession& s);

// Raised by the worker when it ends; the watchdog waits on it between ticks.
struct doneSignal {
  Waitable w;
  bool raised = false;
  void raise();
};

// What the worker needs, copied on the UI thread when the update is confirmed. It holds what it
// reports to and runs on shared: a worker hung in a platform call may outlive its session.
struct otaJob {
  std::shared_ptr<connectGuard> guard;
  std::shared_ptr<interruption> stop;
  std::shared_ptr<doneSignal> done;
  std::string path;
  int64_t size = 0;
  device target;
  bool verbose = false;
  bool resume = true;  // a link lost once erasing began is resumed (the command line's --no-resume: not)
  std::shared_ptr<platformOps> ops;
  eventPoster events;
  std::shared_ptr<workerSet> workers;       // where the link's teardown runs
  std::shared_ptr<teardownBook> teardowns;  // its teardowns that have not returned
};

void startOTA(otaSession& s);
void otaWorker(const otaJob& job);
void watchdog(std::shared_ptr<connectGuard> guard, std::shared_ptr<doneSignal> done, eventPoster events);

}  // namespace tavo
