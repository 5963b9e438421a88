#pragma once
// A station: several scanners updated with the same image from one bench PC, several at a time.

#include "cli.h"

namespace tavo {

int stationCommand(const cliArgs& a, cliIO io, cliPlatform& p);

}  // namespace tavo
