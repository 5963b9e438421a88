#pragma once
// tavo-ota: the program's BLE search and firmware update from the command line, for service
// benches. Natively the commands run against the simulated scanner world; tavo-ota.exe runs them
// on Windows' own Bluetooth.
//   tavo-ota update FIRMWARE.bin [--address MAC | --name NAME] [--yes] [--verbose] [--quiet]
//                   [--report FILE.json]   and, on the simulated world:
//                   [--fault NAME[,NAME...]]... [--mtu N] [--latency MS] [--real-time]
//   tavo-ota scan [--seconds N]
//   tavo-ota checksum FIRMWARE.bin
//   tavo-ota barcodes FOLDER
//   tavo-ota make-sample OUT.bin SIZE [--seed N]
//   tavo-ota faults
//   tavo-ota --help | -h | help      (the usage on standard output, exit status 0)

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "devices/paired.h"

namespace tavo {

// Exit statuses.
inline constexpr int exitUpdated = 0;
inline constexpr int exitUntouched = 1;  // not updated; the module's flash was not touched
inline constexpr int exitUsage = 2;      // bad arguments or an unusable file
inline constexpr int exitTouched = 3;    // failed after erasing began: the module needs a new update

struct cliArgs {
  std::string verb;  // "update", "scan", "checksum", "barcodes", "make-sample", "faults"
  std::string file;
  uint64_t size = 0;  // make-sample
  uint64_t seed = 1;  // make-sample
  // update
  std::optional<uint64_t> address;  // --address
  std::string name;                 // --name
  bool yes = false;
  bool verbose = false;
  bool quiet = false;
  std::string report;
  // scan
  int seconds = 10;
  // the simulated world
  std::vector<std::string> faults;
  int mtu = 247;
  uint64_t latencyMs = 15;
  bool realTime = false;
  bool simulatedOptions = false;  // any of the four above was given
};

inline constexpr const char* cliUsage =
    "usage: tavo-ota update FIRMWARE.bin [--address MAC | --name NAME] [--yes] [--verbose] [--quiet]\n"
    "                       [--report FILE.json]\n"
    "       tavo-ota scan [--seconds N]\n"
    "       tavo-ota checksum FIRMWARE.bin\n"
    "       tavo-ota barcodes FOLDER\n"
    "       tavo-ota make-sample OUT.bin SIZE [--seed N]\n"
    "       tavo-ota faults\n"
    "On the simulated world, update also takes [--fault NAME[,NAME...]]... [--mtu 23..517] [--latency MS]\n"
    "[--real-time]; `tavo-ota faults` lists the faults.\n"
    "Exit status: 0 updated (scan: an OTA device was seen); 1 not updated, flash untouched (scan: none\n"
    "seen); 2 bad arguments or file; 3 failed after erasing began: the module needs a new update.\n";

// args without the program name.
Result<cliArgs> parseCli(std::span<const std::string> args);
// "AA:BB:CC:DD:EE:FF" (or with '-', any case) as a 48-bit address.
Result<uint64_t> parseMAC(const std::string& text);

// The deterministic pseudo-random image of make-sample.
std::vector<uint8_t> sampleImage(uint64_t size, uint64_t seed);

struct cliFault {
  std::string name;
  std::string about;
};

// Where scan and update run: Windows' own Bluetooth or the simulated world. One run per object.
class cliPlatform {
 public:
  virtual ~cliPlatform() = default;
  virtual bool simulated() const = 0;
  // The faults --fault can inject (none on Windows).
  virtual std::vector<cliFault> faults() const = 0;
  // Installs what the command runs on; an error refuses the options (exit status 2).
  virtual Status begin(const cliArgs& a, uint64_t imageSize) = 0;
  // The scanner that step 1 of the preparation confirmed, if the platform knows one, and the
  // module version recorded in step 2.
  virtual pairedDevice stepOne() = 0;
  virtual std::string version() = 0;
  // Ends a platform call that hangs for good, once the run gave up waiting for it; false when the
  // platform cannot (Windows): the command then ends with the worker still inside the call.
  virtual bool release() = 0;
  // What the simulated module and platform saw, as lines for the summary; false when the
  // module's verdict contradicts the run's outcome or something was left behind.
  virtual bool verdict(std::span<const uint8_t> image, bool succeeded, std::vector<std::string>& lines) = 0;
};

struct cliIO {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool terminal = false;  // out is a terminal: progress redraws one line in place
};

// Runs one command; the process exit status.
int runCli(std::span<const std::string> args, cliIO io, cliPlatform* platform);

}  // namespace tavo
