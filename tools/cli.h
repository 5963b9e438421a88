#pragma once
// tavo-ota: runs the update procedure against the simulated scanner module from the command line.
//   tavo-ota update FIRMWARE.bin [--mtu N] [--latency MS] [--fault NAME] [--verbose] [--real-time]
//   tavo-ota checksum FIRMWARE.bin
//   tavo-ota make-sample OUT.bin SIZE [--seed N]
//   tavo-ota barcodes FOLDER
//   tavo-ota faults

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace tavo {

struct cliArgs {
  std::string verb;  // "update", "checksum", "make-sample", "barcodes"
  std::string file;
  uint64_t size = 0;   // make-sample
  uint64_t seed = 1;   // make-sample
  bool realTime = false;
  // update: the simulated link
  int mtu = 247;
  uint64_t latencyMs = 5;
  std::string fault;
  bool verbose = false;
};

inline constexpr const char* cliUsage =
    "usage: tavo-ota update FIRMWARE.bin [--mtu N] [--latency MS] [--fault NAME] [--verbose] [--real-time]\n"
    "       tavo-ota checksum FIRMWARE.bin\n"
    "       tavo-ota make-sample OUT.bin SIZE [--seed N]\n"
    "       tavo-ota barcodes FOLDER\n"
    "       tavo-ota faults        (the names --fault takes)\n";

// args without the program name.
Result<cliArgs> parseCli(std::span<const std::string> args);

// The deterministic pseudo-random image of make-sample.
std::vector<uint8_t> sampleImage(uint64_t size, uint64_t seed);

// Runs one command; the process exit status.
int runCli(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tavo
