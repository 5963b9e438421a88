#pragma once
// The worker's own steps, shared by its files (worker.cpp, reconnect.cpp, teardown.cpp): one run
// of an otaJob, its reporting, its connections and the bounded close of its link.

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "ota/update.h"
#include "update/worker.h"

namespace tavo {

// How a run reports, by value: a link keeps its sinks after the run that opened it is gone (a
// reconnection's link goes on in the update's own run).
struct runSink {
  std::shared_ptr<connectGuard> guard;
  updateReporter report;
  // Told every line that counts as progress, before it is reported (a reconnection watches its own
  // progress so).
  std::function<void(const std::string& text)> moved;

  // A fact of the worker that counts as progress: it moves the watchdog's guard (its text is the
  // stage the alarm names) and is reported.
  void say(updateFact f) const;
  // A fact that is no progress of the run (the watchdog does not count it).
  void tell(updateFact f) const { report.post(std::move(f)); }
};

// One run of the worker: the job, the link it holds, and how it reports.
struct otaRun {
  const otaJob& job;
  runSink sink;
  std::unique_ptr<otaLink> link;

  otaRun(const otaJob& j, std::function<void(const std::string&)> moved = nullptr)
      : job(j), sink{j.guard, j.report, std::move(moved)} {}

  void say(updateFact f) const { sink.say(std::move(f)); }
  void log(const std::string& line) const { sink.say(fact::line{line}); }
  void tell(updateFact f) const { sink.tell(std::move(f)); }
  // The sinks of the worker's steps, for the link and the procedure.
  LogSink logSink() const;
  ProgressSink progressSink() const;
};

// Closes the run's link on a worker of its own and waits for it at most teardownLimit: the
// outcome of the run is known already, and a release call that never returns must not hide it.
void closeLink(otaRun& run);
// Up to three connections, a pause between them; each told as `stage` attempt n at `percent`.
Status connectWithRetries(otaRun& run, updateStage stage = updateStage::connect, int percent = 0);
// One connection; `n` is the attempt (0: the one more that reads uncached).
Result<std::unique_ptr<otaLink>> connectOnce(otaRun& run, bool uncached, int n, bool resumption);
// The release call of an earlier link to the target that has not returned, as the reason a new
// link is not made (none when there is no such call).
std::optional<Error> heldByAnEarlierLink(const otaJob& job);
// The checks before erasing: the operator or Windows asked the update to stop.
Status notInterrupted(const otaJob& job);
// The link is up: unless the watchdog has fired or the run was interrupted meanwhile, the update
// may go on.
Status linkReady(otaRun& run);
// The procedure over the run's link from `at`; `queried` as otaHooks says.
otaResult runProcedure(otaRun& run, otaPosition& at, std::function<void()> queried = nullptr);
// A link lost after erasing began: the update goes on where its answers stopped, on a new link,
// up to maxResumes times. Whatever ends the resumption, the update's error stays the loss that
// made it give up.
otaResult resumeAfterLoss(otaRun& run, otaPosition& at, otaResult r, updateEnd& end);

inline constexpr const char* cancelledText = "подключение отменено по тайм-ауту";

}  // namespace tavo
