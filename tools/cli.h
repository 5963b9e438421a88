#pragma once
// tavo-ota: runs the update procedure against the simulated scanner module from the command line.
//   tavo-ota update FIRMWARE.bin [--real-time]
//   tavo-ota checksum FIRMWARE.bin
//   tavo-ota make-sample OUT.bin SIZE [--seed N]

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace tavo {

struct cliArgs {
  std::string verb;  // "update", "checksum", "make-sample"
  std::string file;
  uint64_t size = 0;   // make-sample
  uint64_t seed = 1;   // make-sample
  bool realTime = false;
};

inline constexpr const char* cliUsage =
    "usage: tavo-ota update FIRMWARE.bin [--real-time]\n"
    "       tavo-ota checksum FIRMWARE.bin\n"
    "       tavo-ota make-sample OUT.bin SIZE [--seed N]\n";

// args without the program name.
Result<cliArgs> parseCli(std::span<const std::string> args);

// The deterministic pseudo-random image of make-sample.
std::vector<uint8_t> sampleImage(uint64_t size, uint64_t seed);

// Runs one command; the process exit status.
int runCli(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tavo
