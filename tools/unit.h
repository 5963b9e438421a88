#pragma once
// One unit's road from the command line: a headless session of its own, driven through its API
// (a target given by its address, or the program's own search; the start and MAC questions; an
// update request with the image the command read once), shown on the console and written up as
// its report from the session's typed facts. The single-unit command runs one; a station one per
// unit, each on a UI thread of its own.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ops.h"
#include "ble/device.h"
#include "cli.h"
#include "headless/driver.h"
#include "interrupt.h"
#include "ota/image.h"
#include "progress.h"
#include "report.h"
#include "view.h"

namespace tavo {

class runFeed;

struct unitPlan {
  std::string unit;              // the prefix of its log lines ("" for a run of one unit)
  std::optional<device> target;  // given by its address: no search
  // After the search: the row to update (given the rows, the one the search preselected, and
  // what ended the search, if anything did), or why none.
  std::function<Result<int>(const std::vector<device>& rows, std::optional<int> preselected,
                            const std::optional<Error>& searchError)>
      choose;
  bool startConfirmed = false;  // the start question is answered Yes without asking (--yes, a station's list)
  bool macConfirmed = false;    // so is the question about a MAC that differs from step 1 (a station's list)
  pairedDevice stepOne;         // what step 1 confirmed (nothing on a bench)
  std::string version;          // what step 2 recorded
  platformParts platform;
  // A platform call that hangs for good is ended (the simulated world) once the road gave up on it,
  // and a worker that still cannot end is left behind; a station does both for all its units at
  // its end instead, so that one unit's hang touches no other unit.
  bool releaseHangs = true;
  runFeed* feed = nullptr;  // --json, --log: the run's lines
  int tryNo = 1;            // of this unit in its run (a station's --retry)
  int position = 0;         // in the station's order of starts
  bool dryRun = false;      // the start question ends the road, answered No
};

struct unitRun {
  std::string unit;  // the prefix of its lines ("" for a run of one unit)
  updateReport road;
  bool judged = false;  // the road has ended: what its session does later changes nothing of it
  runReport report;
  interruptHub::unit signals;
  bool cleanupHung = false;  // a teardown of its link still hung at the end
  progressTracker track;
  TimePoint endedAt{};        // when the road ended
  bool reachedStart = false;  // --dry-run: the road came to the start question
  bool triedAgain = false;    // a station tries the unit again after this try (--retry)
};

// The image's facts for the reports, from the bytes the command read.
imageFacts describeImage(const firmwareImage& image);

// Runs one unit's road on the driver's session and judges its outcome: the report is complete but
// for the platform's verdict (applyVerdict) and leaks (counted once the run is over), and is not
// written here.
// `u` outlives the driver: its last lines (a teardown that ends late) still reach the report.
void runUnit(appDriver& d, unitRun& u, const cliArgs& a, const unitPlan& plan, consoleView& v, cliPlatform& p,
             interruptHub& hub, const sharedImage& image);

// How the command line answers the session's questions for one unit: --yes answers the start
// question, --force-mac the one about a MAC that differs from step 1 (a station's list answers
// both); any other is asked on the terminal. The way back to SX00 means nothing on a bench: No.
// With --dry-run the start question is answered No, and the run notes that it came to it.
std::function<bool(const question&)> unitAnswers(const cliArgs& a, const unitPlan& plan, consoleView& v, unitRun& u);
// A question the operator answers (on the terminal, or a line of standard input), told the feed
// before it is asked and with its answer. `unit`: the unit the question is about ("" none) as the
// feed names it; `prefix` as the console shows it.
bool askOperator(consoleView& v, runFeed* feed, const std::string& unit, const std::string& prefix, const question& q);
// A question an option or the run's list answers Yes (`by`: "--yes", "--force-mac", "list"),
// shown as answered and told the feed.
bool answeredBy(consoleView& v, runFeed* feed, const std::string& unit, const std::string& prefix, const question& q,
                std::string_view by, bool yes = true);

// The outcome line a run of one unit ends with (a station prints its table instead).
std::string outcomeLine(const unitRun& u);

// The platform's view of a finished run: the module's verdict against the image sent decides a
// success (its lines are shown); leaks and hung cleanups are warnings of their own.
void applyVerdict(unitRun& u, const cliArgs& a, cliPlatform& p, consoleView& v, const firmwareImage& image);
// The warnings of a finished run that does not fail it (an unconfirmed REBOOT, a hung teardown).
void warnAbout(const unitRun& u, consoleView& v);

}  // namespace tavo
