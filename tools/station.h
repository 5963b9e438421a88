#pragma once
// A station: several scanners updated with the same image from one bench PC, several at a time.

#include <string>

#include "cli.h"

namespace tavo {

class runFeed;

int stationCommand(const cliArgs& a, cliIO io, cliPlatform& p, runFeed& feed, const std::string& runID);

}  // namespace tavo
