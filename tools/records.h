#pragma once
// The records of one run as it goes. With --report FILE: that one report, written when the unit
// ends. With --report-dir DIR: a folder of the run's own, DIR/RUNID/ (a second run never touches
// the first one's records), each unit's report written there when that unit ends, and the summary
// rewritten with it: a kill, a crash or a power cut keeps every unit that had ended. Any thread.

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "cli.h"
#include "report.h"

namespace tavo {

class consoleView;

class runRecords {
 public:
  // Checks where the records go before anything runs (an error is a usage error, status 2); for
  // --report-dir makes the run's folder. A dry run (--dry-run) checks the same and writes nothing:
  // its run's folder is made and taken away again.
  static Result<std::unique_ptr<runRecords>> open(const cliArgs& a, const std::string& runID);

  const std::string& runID() const { return runID_; }
  // The run's folder ("" without --report-dir).
  const std::string& folder() const { return folder_; }

  // The run's head: what every summary written from now on opens with.
  void begin(stationSummary head);
  // A unit has ended with this report: written now, and the summary with it (its units in the
  // order they started: `position`). Failures are warnings: the update's own outcome stands.
  // Where the report went ("" nowhere).
  std::string unitEnded(const runReport& r, int position, consoleView& v);
  // The station's search that found the unit, for the picture (its time line's first stage).
  void searched(const std::string& mac, TimePoint from, TimePoint to);
  // What the platform left alive of the unit at `position`, once the run is over: its report is
  // written again with it.
  void unitLeaks(int position, std::optional<std::string> leaks, consoleView& v);
  // The run has ended.
  void finish(int exitStatus, bool interrupted, std::optional<bool> countReached, const std::string& leaks,
              const std::string& end, consoleView& v);

 private:
  runRecords() = default;
  void writeSummaryLocked(consoleView& v);
  std::string writeUnitLocked(const runReport& r, consoleView& v);  // where it went ("" nowhere)
  std::mutex mu_;
  std::string runID_;
  std::optional<reportPlace> file_;  // --report
  std::string folder_;               // --report-dir: the run's folder
  stationSummary summary_;
  std::deque<std::pair<int, runReport>> ended_;                      // by position; stable: the summary points at them
  std::map<std::string, std::pair<TimePoint, TimePoint>> searches_;  // by MAC
  std::optional<TimePoint> finished_;
};

}  // namespace tavo
