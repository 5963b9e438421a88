#include "station.h"

namespace tavo {

int stationCommand(const cliArgs& a, cliIO io, cliPlatform&) {
  return usageError(io, "a station of " + std::to_string(a.addresses.size()) + " units is not built yet");
}

}  // namespace tavo
