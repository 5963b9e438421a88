#pragma once
// One unit's road from the command line: the window's road for one scanner on a headless session
// of its own (search or a target given by its address, the BIN, the questions, the update), shown
// on the console and written up as its report. The single-unit command runs one; a station one per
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
#include "progress.h"
#include "report.h"
#include "view.h"

namespace tavo {

struct unitPlan {
  std::string unit;              // the prefix of its log lines ("" for a run of one unit)
  std::optional<device> target;  // given by its address: no search
  // After the search: the row to update, or why none. `searchError` ended the search, if anything did.
  std::function<Result<int>(otaSession& s, const std::vector<device>& rows, const std::optional<Error>& searchError)>
      choose;
  bool startConfirmed = false;  // the start question is answered Yes without asking (--yes, a station's list)
  bool macConfirmed = false;    // so is the question about a MAC that differs from step 1 (a station's list)
  pairedDevice stepOne;         // what step 1 confirmed (nothing on a bench)
  std::string version;          // what step 2 recorded
  std::shared_ptr<platformOps> ops;
  // A platform call that hangs for good is ended (the simulated world) once the road gave up on it;
  // a station ends them all at its end instead, so that one unit's hang touches no other unit.
  bool releaseHangs = true;
};

struct unitRun {
  updateReport road;
  runReport report;
  interruptHub::unit signals;
  bool cleanupHung = false;  // a teardown of its link still hung at the end
  progressTracker track;
  std::optional<Error> searchError;
  std::string linkName;  // as the link logged it
  TimePoint endedAt{};   // when the road ended
};

// The image's facts for the reports, from the bytes the command checked.
imageFacts describeImage(const std::string& path, std::span<const uint8_t> image);

// Runs one unit's road on the driver's session and judges its outcome: the report is complete but
// for the platform's verdict (applyVerdict) and leaks (counted once the run is over), and is not
// written here.
// `u` outlives the driver: its last lines (a teardown that ends late) still reach the report.
void runUnit(appDriver& d, unitRun& u, const cliArgs& a, const unitPlan& plan, consoleView& v, cliPlatform& p,
             interruptHub& hub, const imageFacts& image);

// The outcome line a run of one unit ends with (a station prints its table instead).
std::string outcomeLine(const unitRun& u);

// The platform's view of a finished run: the module's verdict decides a success (its lines are
// shown); leaks and hung cleanups are warnings of their own.
void applyVerdict(unitRun& u, const cliArgs& a, cliPlatform& p, consoleView& v);
// The warnings of a finished run that does not fail it (an unconfirmed REBOOT, a hung teardown).
void warnAbout(const unitRun& u, consoleView& v);

}  // namespace tavo
