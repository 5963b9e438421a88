#pragma once
// tavo-ota: the program's BLE search and firmware update from the command line, for service
// benches and production lines. Natively the commands run against the simulated scanner world;
// tavo-ota.exe runs them on Windows' own Bluetooth. `tavo-ota --help` (cliUsage) lists them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/ops.h"
#include "base/error.h"
#include "devices/paired.h"

namespace tavo {

class platformOps;

// Exit statuses.
inline constexpr int exitUpdated = 0;
inline constexpr int exitUntouched = 1;  // not updated; the module's flash was not touched
inline constexpr int exitUsage = 2;      // bad arguments or an unusable file
inline constexpr int exitTouched = 3;    // failed after erasing began: the module needs a new update

// A fault of the simulated world, on every scanner or on the K-th one only (NAME@K, from 1).
struct faultChoice {
  std::string name;
  int unit = 0;  // 0: every scanner
  friend bool operator==(const faultChoice&, const faultChoice&) = default;
};

struct cliArgs {
  std::string verb;  // "update", "scan", "checksum", "barcodes", "make-sample", "faults", "version"
  std::string file;
  uint64_t size = 0;   // make-sample
  uint64_t seed = 1;   // make-sample
  bool force = false;  // make-sample: replace an existing file
  // update: which units
  std::vector<uint64_t> addresses;  // --address, repeatable, and those of --addresses
  std::string addressList;          // --addresses FILE (its addresses are in `addresses`)
  std::string name;                 // --name
  bool all = false;                 // --all
  int count = 0;                    // --count N (0: not given)
  int waitSeconds = 0;              // --wait SECONDS for --count (0: not given)
  int parallel = 0;                 // --parallel N (0: the default)
  // Filters of the units a search finds (--all, --count; scan's rows).
  std::string namePrefix;      // --name-prefix TEXT: the advertised name begins with it
  std::optional<int> minRssi;  // --min-rssi DBM: the signal at least this strong
  int retry = 0;               // --retry N: a station's unit not updated, flash untouched, tried again
  bool skipUpdated = false;    // --skip-updated: a unit the records show updated with this image
  bool dryRun = false;         // --dry-run: everything up to the start question, nothing connected
  // update: how
  bool yes = false;       // answers the start question
  bool forceMAC = false;  // answers the question about a MAC that differs from step 1
  bool verbose = false;
  bool quiet = false;
  bool strict = false;       // an unconfirmed REBOOT fails the run
  bool resume = true;        // --no-resume: a lost link ends the update
  std::string report;        // --report FILE.json (one unit)
  bool overwrite = false;    // --overwrite: --report may replace an earlier run's record
  std::string reportDir;     // --report-dir DIR (one report per unit and a summary)
  std::string tag;           // --tag TEXT, into the report
  std::string expectSha256;  // --expect-sha256 HEX (lower case)
  bool json = false;         // --json: standard output is JSON Lines (update, scan, checksum)
  std::string logFile;       // --log FILE: the run's event log appended there
  // scan
  int seconds = 10;
  // the simulated world
  std::vector<faultChoice> faults;
  int mtu = 247;
  uint64_t latencyMs = 15;
  bool realTime = false;
  int scanners = 1;               // --scanners N
  int maxLinks = 7;               // --max-links N: where the simulated Windows refuses another link
  bool simulatedOptions = false;  // any option of the simulated world was given
  // --bluez[=ADAPTER[,ADAPTER...]] (Linux): BlueZ's Bluetooth through those adapters, as given
  // ("hci0,hci1"; "" when not given).
  std::string bluez;

  // More than one unit may be updated: the station's road.
  // A list of addresses from a file is a station whatever its length: the same records and table.
  bool station() const { return all || count > 0 || addresses.size() > 1 || !addressList.empty(); }
};

// Units connected at once by default: on Windows 11's ThroughputOptimized links the radio holds
// six full connection events in an interval, and six at a time update the most units an hour
// there (the benchmark's station rows); on Windows 10's 30 ms links it costs a seventh's share.
inline constexpr int defaultParallel = 6;
inline constexpr int maxParallel = 7;
inline constexpr int maxScannersOnBench = 16;  // --scanners of the simulated world
inline constexpr int maxRetries = 5;           // --retry
// --min-rssi: what an advertisement's RSSI can be (HCI's range, dBm).
inline constexpr int lowestRssi = -127, highestRssi = 20;

inline constexpr const char* cliUsage =
    "usage: tavo-ota update FIRMWARE.bin [--address MAC | --name NAME] [--yes] [--force-mac] [--verbose]\n"
    "                       [--quiet] [--strict] [--no-resume] [--report FILE.json [--overwrite]]\n"
    "                       [--report-dir DIR] [--tag TEXT] [--expect-sha256 HEX] [--json] [--log FILE]\n"
    "                       [--dry-run]\n"
    "       tavo-ota update FIRMWARE.bin (--all | --count N [--wait SECONDS] | --address MAC --address MAC...\n"
    "                       | --addresses FILE) [--parallel 1..7, default 6] [--retry 0..5]\n"
    "                       [--name-prefix TEXT] [--min-rssi DBM] [--report-dir DIR [--skip-updated]]\n"
    "                       and the options above but --report\n"
    "       tavo-ota scan [--seconds N] [--name-prefix TEXT] [--min-rssi DBM] [--json]\n"
    "       tavo-ota checksum FIRMWARE.bin [--json]\n"
    "       tavo-ota barcodes FOLDER\n"
    "       tavo-ota make-sample OUT.bin SIZE [--seed N] [--force]\n"
    "       tavo-ota faults\n"
    "       tavo-ota --version | --help\n"
    "--yes answers the start question, --force-mac the question about a MAC that differs from the\n"
    "scanner step 1 confirmed; without them each question is asked on the terminal. --quiet prints\n"
    "only the outcome (a station: its table). --strict fails an update whose REBOOT the module did\n"
    "not confirm by dropping the link. A lost link is resumed where it stopped (--no-resume: not).\n"
    "--json: standard output is JSON Lines only (docs/tavo-ota.schema.json), the text goes to standard\n"
    "error; a question not answered by an option is a question line, answered by a line of standard\n"
    "input (y or yes; anything else, or none, is No). --log FILE appends the run's event log, each line\n"
    "with its unit. --addresses FILE: one MAC a line, # comments. --name-prefix and --min-rssi choose\n"
    "among the units --all and --count find. --retry N tries a unit again, after the others, that was\n"
    "not updated with its flash untouched. --skip-updated leaves out a unit whose latest record in\n"
    "--report-dir says it was updated with this image, REBOOT confirmed. --dry-run stops before the\n"
    "start question: status 0 when some unit would be updated, else 1; nothing is connected.\n"
    "On the simulated world update and scan also take [--fault NAME[@K][,NAME...]]... [--scanners 1..16]\n"
    "[--max-links N] [--real-time], update also [--mtu 23..517] [--latency MS]; `tavo-ota faults` lists\n"
    "the faults, NAME@K puts one on the K-th scanner only.\n"
    "-- ends the options (a file whose name begins with '-'); --help and --version go alone.\n"
    "On Linux update and scan take --bluez[=ADAPTER[,ADAPTER...]] (default hci0): BlueZ's Bluetooth\n"
    "instead of the simulated world; a station spreads its links over the adapters given.\n"
    "Exit status: 0 updated (scan: an OTA device was seen; a station: every unit, those skipped as\n"
    "updated before included); 1 not updated, flash untouched (scan: none seen; a station: some unit not\n"
    "updated, none failed after erasing, or --count not reached within --wait); 2 bad arguments or file;\n"
    "3 failed after erasing began: the module needs a new update (a station: at least one unit).\n";

// args without the program name.
Result<cliArgs> parseCli(std::span<const std::string> args, bool readList = true);
// Reads --addresses FILE into `addresses`, each unit once with those of --address (parseCli with
// readList false leaves it to this: a run whose lines have begun refuses a bad list in them).
Status takeAddressList(cliArgs& a);
// "AA:BB:CC:DD:EE:FF" (or with '-', or no separators, any case) as a 48-bit address.
Result<uint64_t> parseMAC(const std::string& text);

// The deterministic pseudo-random image of make-sample.
std::vector<uint8_t> sampleImage(uint64_t size, uint64_t seed);

struct cliFault {
  std::string name;
  std::string about;
};

// What the simulated platform and module saw of a run, as Windows cannot say it.
struct platformVerdict {
  bool moduleAgrees = true;        // the module holds what the outcome says (and REBOOT matched when it succeeded)
  std::vector<std::string> lines;  // for the summary
  std::string leaks;               // platform objects left alive ("" for none)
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
  // The platform the sessions run on, once begun (by default through the Windows Runtime: Windows
  // itself, or the simulated runtime installed below the seam).
  virtual platformParts platform() { return winrtPlatform(); }
  // The scanner that step 1 of the preparation confirmed, if the platform knows one, and the
  // module version recorded in step 2.
  virtual pairedDevice stepOne() = 0;
  virtual std::string version() = 0;
  // Ends a platform call that hangs for good, once the run gave up waiting for it; false when the
  // platform cannot (Windows): the command then ends with the worker still inside the call.
  virtual bool release() = 0;
  // What the module with this address holds, against the image the run sent; the platform's
  // objects are counted at the end (endOfRun).
  virtual platformVerdict verdict(uint64_t address, std::span<const uint8_t> image, bool succeeded) = 0;
  // Objects left alive once the run is over and the world is gone ("" for none, or where the
  // platform cannot tell).
  virtual std::string endOfRun() = 0;
  // Of those, the ones made for this device (after endOfRun); unset where the platform cannot
  // tell them apart.
  virtual std::optional<std::string> leaksOf(uint64_t) { return std::nullopt; }
  // The computer's name, for the report.
  virtual std::string hostName() = 0;
  // BlueZ's Bluetooth (--bluez).
  virtual bool onBlueZ() const { return false; }
};

// What the process was told while a command runs, and what it tells the platform's handlers
// back: filled by the signal or console handler and by the command (any thread; lock-free atomics
// only).
struct interruptSignals {
  std::atomic<int> interrupts{0};      // Ctrl+C, SIGINT, Ctrl+Break
  std::atomic<bool> terminate{false};  // SIGTERM, SIGHUP, the console closing, the session ending
  // Set by the command: units whose module's flash is being erased or written now (Windows'
  // shutdown is held back while any is), and once every record of the run is written (at its
  // end, also after a termination), so that a handler that holds the process for them may let it go.
  std::atomic<int> flashing{0};
  std::atomic<bool> settled{false};
};

struct cliIO {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool terminal = false;  // out is a terminal: progress redraws in place
  int columns = 0;        // the terminal's width (0: unknown)
  interruptSignals* signals = nullptr;
  // The terminal takes escape sequences (cursor up, erase below): a station's progress lines are
  // redrawn in place. A console without them gets plain lines, as a pipe does.
  bool vt = false;
};

// Runs one command; the process exit status.
int runCli(std::span<const std::string> args, cliIO io, cliPlatform* platform);
// A bad argument: one line and the pointer to --help on standard error; status 2.
int usageError(cliIO io, const std::string& text);
// "PATH: why" for a file the program refuses (the refusal's cause, where it has one).
std::string fileRefusal(const std::string& path, const Error& e);

}  // namespace tavo
