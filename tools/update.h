#pragma once
// The update and scan commands: the program's own road, run by the application driver.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "ble/device.h"
#include "cli.h"
#include "ota/image.h"
#include "report.h"

namespace tavo {

class runFeed;

// The BIN read, checked (and held against --expect-sha256) once for the whole command: the bytes
// every unit sends, the records and the verdict speak of. A refusal is printed with the file's
// name and why (the error's text: the same words).
Result<sharedImage> checkImage(const cliArgs& a, cliIO io);
// Where the console's own texts go: standard output, or standard error where standard output
// carries JSON Lines (--json).
cliIO shownIO(cliIO io, bool json);
// A run refused before it began (status 2): its line on standard error (unless `printed` there
// already), and the run's first and last lines for --json and --log.
int refuseRun(const cliArgs& a, cliIO io, runFeed& feed, const std::string& runID, const std::string& text,
              bool printed);
// The row of a target given by its address (no search measured anything of it).
device addressedTarget(uint64_t address);

// What every summary of a run opens with.
stationSummary runHead(const cliArgs& a, cliPlatform& p, const firmwareImage& image, TimePoint started);

int updateCommand(const cliArgs& a, cliIO io, cliPlatform& p, runFeed& feed, const std::string& runID);
int scanCommand(const cliArgs& a, cliIO io, cliPlatform& p, runFeed& feed, const std::string& runID);

}  // namespace tavo
