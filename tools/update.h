#pragma once
// The update and scan commands: the program's own road, run by the application driver.

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "ble/device.h"
#include "cli.h"
#include "ota/image.h"
#include "report.h"

namespace tavo {

// The BIN read, checked (and held against --expect-sha256) once for the whole command: the bytes
// every unit sends, the records and the verdict speak of. A refusal is printed with the file's
// name and why.
Result<sharedImage> checkImage(const cliArgs& a, cliIO io);
// The row of a target given by its address (no search measured anything of it).
device addressedTarget(uint64_t address);

// What every summary of a run opens with.
stationSummary runHead(const cliArgs& a, cliPlatform& p, const firmwareImage& image, TimePoint started);

int updateCommand(const cliArgs& a, cliIO io, cliPlatform& p);
int scanCommand(const cliArgs& a, cliIO io, cliPlatform& p);

}  // namespace tavo
