#pragma once
// The update and scan commands: the program's own road, run by the application driver.

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "cli.h"

namespace tavo {

// The file as an update would send it, or the program's refusal.
Result<std::vector<uint8_t>> loadImage(const std::string& path);

int updateCommand(const cliArgs& a, cliIO io, cliPlatform& p);
int scanCommand(const cliArgs& a, cliIO io, cliPlatform& p);

}  // namespace tavo
