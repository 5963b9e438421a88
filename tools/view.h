#pragma once
// What the operator sees of an update on the terminal: the event log line by line (flushed at
// once, so that `| tee unit.log` keeps up), one progress line per unit redrawn in place on a
// terminal (plain lines otherwise), the questions, and the outcome. With --quiet only the outcome.
// A failed write to the output changes nothing of the update. Any thread (a station's units log
// from threads of their own).

#include <map>
#include <mutex>
#include <string>

#include "cli.h"
#include "progress.h"

namespace tavo {

class runFeed;

class consoleView {
 public:
  consoleView(cliIO io, bool quiet);
  // Every line shown from now on (but the progress) is also told the feed, --quiet or not: the
  // run's --log and its JSON log and warning lines.
  void tell(runFeed* feed) { feed_ = feed; }

  // An event-log line of a unit ("" for a run of one unit: no prefix).
  void log(const std::string& unit, const std::string& line);
  // The progress line of a unit, drawn from its tracker to fit the terminal; `step` says when a
  // plain (non-terminal) output prints a new line (a change of percentage or stage).
  void progress(const std::string& unit, const progressTracker& track, const std::string& step);
  // Text the operator reads unless --quiet; every line of it prefixed with the unit ("" for none).
  void say(const std::string& text, const std::string& unit = "");
  // The outcome: printed whatever --quiet says; a failure also on standard error.
  void outcome(const std::string& text, bool failure);
  // A warning on standard error (and, unless --quiet, the terminal's line stays intact).
  void warn(const std::string& text);
  // A question on the terminal (every line of it prefixed with the unit, "" for none); Yes only
  // for y or yes. End of input answers No.
  bool ask(const std::string& text, const std::string& unit = "");
  // The progress lines are done with: the next output starts on a line of its own.
  void end();

 private:
  void clearLocked();
  void drawLocked();
  std::string fitted(const std::string& line) const;
  std::string drawn(const std::string& unit, const progressTracker& t, bool prefixed) const;

  std::mutex mu_;
  cliIO io_;
  runFeed* feed_ = nullptr;
  bool quiet_;
  std::map<std::string, progressTracker> lines_;  // the progress of each unit, in unit order
  std::map<std::string, std::string> shown_;      // the line last drawn of each unit
  std::map<std::string, std::string> steps_;      // the last plain step printed of each unit
  size_t drawn_ = 0;                              // progress lines now on the terminal
  size_t width_ = 0;                              // of the single line drawn (without cursor movement)
};

}  // namespace tavo
