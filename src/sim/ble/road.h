#pragma once
// The main job of the program, end to end on the simulated platform, for the command line:
// the two-pass BLE search for the scanner, up to three connection attempts, the firmware update
// over the GATT link, and the module's verdict.
//
// runSimulatedUpdate installs its own simulated platform and simulated clock for the duration of
// the call (do not call it while another simEnv is active, or from several threads at once) and
// runs everything on the calling thread, so seconds of protocol time pass in milliseconds; the
// sinks may read tavo::clock() for timestamps. With realTime the process clock stays as it is
// and every pause and time-out is waited for. The
// world: the scanner "TAVO S" at AA:BB:CC:DD:EE:FF (random address) advertising the OTA service
// in its scan response, a phone nearby, and the scanner module behind the OTA characteristics.
// The scanner's address is also the one expected from step 1.
//
// Every log line goes to `log` (the same texts the program logs, plus "Connect failed: " lines
// and, with verbose, every frame); runOTA's progress goes to `progress`. The call returns an
// error only for options it cannot run (an empty image, an MTU outside 13..65535, an unknown
// fault); the outcome of the run itself is in updateOutcome.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/sinks.h"
#include "sim/module/module.h"

namespace tavo::sim {

struct updateOptions {
  std::vector<uint8_t> image;  // the BIN contents, sent unchanged
  int mtu = 247;               // the ATT MTU the session reports
  Duration latency = 5ms;      // from each write to the module's notification
  std::string fault;           // one of simulatedFaults(), "" for none
  bool verbose = false;        // log every written and received frame
  bool realTime = false;       // run on the wall clock (real pauses) instead of the simulated one
};

struct updateOutcome {
  Status err;              // the run's error: search, connection or update ("" when it succeeded)
  bool touched = false;    // the first PAGE_ERASE was sent
  bool flashMatches = false;   // the module's flash from its base holds the image
  bool rebootMatched = false;  // REBOOT came with the length and checksum of what was written
  std::optional<rebootOutcome> reboot;    // what the module's REBOOT check found, if REBOOT came
  int attempts = 0;            // connection attempts made
  std::vector<std::string> moduleErrors;  // protocol violations the module saw
  std::vector<std::string> linkErrors;    // misuse the simulated GATT link saw
  std::string leaks;           // platform objects left alive after the run ("" when none)
  Duration took{};             // simulated time of the whole run
};

struct faultInfo {
  std::string name;
  std::string about;
};
// The named faults, for --fault and its help text.
std::vector<faultInfo> simulatedFaults();

Result<updateOutcome> runSimulatedUpdate(const updateOptions& options, const LogSink& log, const ProgressSink& progress);

}  // namespace tavo::sim
