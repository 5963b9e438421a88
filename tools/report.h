#pragma once
// The run report of `tavo-ota update --report FILE.json` (and of each unit with --report-dir): one
// JSON object with what was sent, to whom, how each stage went and how the run ended, and the
// run's summary. A report is written when what it records ends, to a temporary file beside the
// target and renamed into place, so a reader never sees half a report; never over another run's
// record or anything that is not a regular file. Every text is valid UTF-8: bytes that are not
// become U+FFFD.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "progress.h"
#include "update/facts.h"

namespace tavo {

struct imageFacts {
  std::string path;          // as given
  std::string absolutePath;  // as the file system resolves it
  uint64_t size = 0;
  std::string sha256;  // lower-case hex
  uint32_t rebootChecksum = 0;
};

struct runReport {
  std::string runID;  // the run this unit was one of
  imageFacts file;
  std::string start, end;  // ISO 8601 with the offset from UTC
  std::string host;        // the computer's name
  std::string tag;         // --tag ("" for none)
  // The target (empty when none was chosen).
  std::string targetName, targetMAC, addressType;
  std::string linkName;      // the name the link said the platform knows the device by ("" none)
  int mtu = 0, payload = 0;  // the last values the link logged (0: never)
  // The connection parameters the link logged last (Windows 11; none on Windows 10).
  struct connectionParameters {
    double intervalMs = 0;
    int latency = 0;
    int timeoutMs = 0;
    std::string phy;  // "1M / 1M": transmit / receive
  };
  std::optional<connectionParameters> connection;
  int attempts = 0;
  int linkLosses = 0;  // links lost once erasing began
  int resumes = 0;     // of them, resumed (the module found again as the update left it)
  std::vector<stageTime> stages;
  TimePoint origin{};               // stage times count from here
  TimePoint endedAt{};              // when the unit's road ended
  std::optional<double> writeRate;  // bytes per second of the write stage
  std::string outcome;              // "updated", "not-updated", "failed-after-erase", "skipped"
  int exitStatus = 0;
  std::string error;  // "" when none
  bool flashTouched = false;
  bool alarm = false;                   // the preflight watchdog fired
  bool interrupted = false;             // Ctrl+C, a termination signal or the console's end stopped the run
  std::optional<bool> rebootConfirmed;  // the module's restart dropped the link (none: no REBOOT, or no telling)
  bool cleanupHung = false;             // a release call of the link's teardown had not returned at the end
  std::optional<std::string> leaks;     // platform objects left alive ("" for none; unset: not told)
  std::vector<std::string> log;         // the event log, line by line, stamps included
  // The unit's try in its run (a station's --retry tries a unit again), the kind of its error
  // (none when none), the image bytes the module had answered as the writes last told, and for a
  // unit skipped as updated before, the record that shows it ("RUNID/C8-47-8C-1A-2B-3C.json").
  int tryNo = 1;
  std::optional<errc> code;
  uint64_t bytesWritten = 0;
  std::string evidence;
  // When the report was written, by the computer's own clock with milliseconds (whatever clock
  // the run is on): which of a unit's records is its latest.
  std::string written;
};

// What the link said of itself goes into the report: its MTU and payload, its connection
// parameters as last told (where the PHY could be read), the name the platform knows the device
// by. Other facts change nothing here.
void noteFact(runReport& r, const updateFact& f);

std::string reportJSON(const runReport& r);

// The summary of a run with --report-dir: the run, then one line per unit that has ended, rewritten
// as each unit ends; `complete` once the run has.
struct stationSummary {
  std::string runID;
  imageFacts file;
  std::string start, end;
  std::string host, tag;
  int parallel = 0;
  std::optional<bool> countReached;  // --count only: that many units were handled within --wait
  std::optional<int> exitStatus;     // once complete
  bool complete = false;
  bool interrupted = false;  // a signal stopped the run
  std::string leaks;         // platform objects left alive once the run was over ("" for none)
  std::vector<const runReport*> units;
  TimePoint origin{};  // the run's start on its clock: the picture's axis begins there
};
std::string summaryJSON(const stationSummary& s);

// A run's ID: its start in UTC and a random part, "20270104T190512Z-3fa9c1d2"; the name of the
// folder its records go to.
std::string newRunID();

// Where a report goes, once checked.
struct reportPlace {
  std::string path;
  // A FIFO or a character device (a reader, /dev/null): written through, never replaced.
  bool through = false;
};
// The report can be written there: refused (status 2, before anything runs) when it names the
// image itself (under any spelling, or through a link), a folder, a symbolic link that is not to a
// FIFO or a device, a regular file (another run's record) unless `overwrite`, anything else that
// is no regular file, FIFO or character device, or a place that cannot be written (with the
// system's reason).
Result<reportPlace> checkReportPath(const std::string& path, const std::string& image, bool overwrite);
// Writes a report: atomically over a regular file or a new path (the old content or the new,
// never part of one, and no temporary file of someone else's touched), through a FIFO or device.
// Errors name the system's reason.
Status writeReport(const reportPlace& place, const std::string& json);
// The folder a run's records go to: DIR/RUNID, a new folder under DIR (made when missing; refused
// when it is a file or cannot be written, with the system's reason).
Result<std::string> openRunFolder(const std::string& dir, const std::string& runID);
// "C8-47-8C-1A-2B-3C.json": a unit's report in its run's folder; a later try of it (--retry)
// "C8-47-8C-1A-2B-3C.try2.json".
std::string unitReportName(const std::string& mac, int tryNo = 1);

// A JSON string of valid UTF-8 text (other bytes U+FFFD); quotes, backslashes and control
// characters escaped.
std::string jsonText(std::string_view s);

}  // namespace tavo
