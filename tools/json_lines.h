#pragma once
// What a run tells a line's scripts and its record keeping beside its reports: with --json, JSON
// Lines on standard output, one object a line (docs/tavo-ota.schema.json gives every type and its
// fields); with --log FILE, the run's event log appended to a file, each line with its time and
// its unit, flushed line by line. The lines are made from the run's typed facts and records (a
// fact's own fields, an error's kind by its name) and from the lines the console shows of the log
// and the warnings; nothing here reads a text back to fill a field. Any thread.

#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/questions.h"
#include "base/clock.h"
#include "base/error.h"
#include "ble/device.h"
#include "ota/progress.h"
#include "progress.h"
#include "report.h"
#include "update/facts.h"

namespace tavo {

struct cliArgs;

// What a line the console shows is.
enum class shownKind : uint8_t { log, say, warning, outcome, question };

// How a run ended, for its last line.
struct runEnding {
  int exitStatus = 0;
  std::string error;  // why a run refused before it began ("" none)
  int updated = 0, notUpdated = 0, failedAfterErase = 0, skipped = 0;
  std::optional<bool> countReached;
  bool interrupted = false;
  std::string folder;              // the run's records ("" none)
  std::optional<int> wouldUpdate;  // --dry-run: the units an update would have taken
  void count(const runReport& r);  // one unit's final try
};

// The name a question's kind has on a JSON line ("start", "other-mac", ...).
std::string_view questionToken(questionKind k);
// The name of the step an update's progress is at ("write", "link-lost", ...).
std::string_view stepToken(updateStage s);

class runFeed {
 public:
  // JSON Lines to `json` (none: no --json).
  explicit runFeed(std::ostream* json) : json_(json) {}
  // --log FILE, opened for appending: refused (a usage error, before anything runs) where it names
  // one of `others` (the image, the list of addresses, the report), a folder, a symbolic link that
  // does not lead to a FIFO or a device, or anything but a regular file, a FIFO or a device.
  Status openLog(const std::string& path, const std::vector<std::string>& others);
  bool json() const { return json_ != nullptr; }

  // The run begins (the clock of its times from now on: the run's own).
  void runStart(const cliArgs& a, const std::string& runID, const std::string& host);
  void image(const imageFacts& f);
  // A line the console shows (whatever --quiet says); `unit` as the console prefixes it ("" none,
  // "search" for a station's search).
  void shown(shownKind k, const std::string& unit, const std::string& text);
  // The run's own search begins (a station's, or a single unit's before its target is known).
  void searching();
  // What becomes of a unit found or listed: "update", "skip" (updated before: `evidence`) or
  // "filtered" (`reason`: which filter).
  void unitPlan(const device& d, std::string_view plan, std::string_view reason, const std::string& evidence);
  void question(const std::string& unit, const tavo::question& q, std::string_view by);
  void answer(const std::string& unit, const tavo::question& q, bool yes, std::string_view by);
  void unitStart(const device& target, int tryNo, int position);
  void progress(const std::string& unit, const otaProgress& p, const progressTracker& t);
  void fact(const std::string& unit, const updateFact& f);
  // A unit's try has ended: `triedAgain` when a later try of it follows, `report` where its
  // report went ("" none).
  void unitEnd(const runReport& r, bool triedAgain, const std::string& report);
  void scanDevice(const device& d);
  void runEnd(const runEnding& e);
  // Why the log could not be written ("" when it could).
  std::string logFailure();

 private:
  struct unitState {
    std::string stage;
    bool told = false;
    otaProgress last;
  };
  void writeLocked(const std::string& line);
  void logLocked(const std::string& who, const std::string& text);
  std::string head(std::string_view type);
  std::string whoLocked(shownKind k, const std::string& unit) const;

  std::mutex mu_;
  std::ostream* json_;
  std::ofstream log_;
  bool logging_ = false;
  std::string logPath_, logFailure_;
  TimePoint origin_ = clock().now();
  bool station_ = false;
  std::string current_;  // a run of one unit: its MAC once its target is known
  std::map<std::string, unitState> units_;
};

}  // namespace tavo
