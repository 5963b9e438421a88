#pragma once
// The update and scan commands: the program's own road, run by the application driver.

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "ble/device.h"
#include "cli.h"
#include "report.h"

namespace tavo {

// The file as an update would send it, or the program's refusal.
Result<std::vector<uint8_t>> loadImage(const std::string& path);
// The BIN read, checked (and held against --expect-sha256) once for the whole command; a refusal
// is printed with the file's name and why.
Result<imageFacts> checkImage(const cliArgs& a, cliIO io);
// The row of a target given by its address (no search measured anything of it).
device addressedTarget(uint64_t address);

int updateCommand(const cliArgs& a, cliIO io, cliPlatform& p);
int scanCommand(const cliArgs& a, cliIO io, cliPlatform& p);

}  // namespace tavo
