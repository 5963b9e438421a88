#pragma once
// The run report of `tavo-ota update --report FILE.json` (and of each unit of a station): one JSON
// object with what was sent, to whom, how each stage went and how the run ended, and the
// station's summary. Written to a temporary file beside the target and renamed into place, so a
// reader never sees half a report. Every text is valid UTF-8: bytes that are not become U+FFFD.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  std::optional<double> writeRate;  // bytes per second of the write stage
  std::string outcome;              // "updated", "not-updated", "failed-after-erase"
  int exitStatus = 0;
  std::string error;  // "" when none
  bool flashTouched = false;
  bool alarm = false;                   // the preflight watchdog fired
  bool interrupted = false;             // Ctrl+C, a termination signal or the console's end stopped the run
  std::optional<bool> rebootConfirmed;  // the module's restart dropped the link (none: no REBOOT, or no telling)
  bool cleanupHung = false;             // a release call of the link's teardown had not returned at the end
  std::string leaks;                    // platform objects left alive ("" for none)
  std::vector<std::string> log;         // the event log, line by line, stamps included
};

// What the link said of itself goes into the report: its MTU and payload, its connection
// parameters as last told (where the PHY could be read), the name the platform knows the device
// by. Other facts change nothing here.
void noteFact(runReport& r, const updateFact& f);

std::string reportJSON(const runReport& r);

// One line of a station's summary.
struct unitSummary {
  std::string mac;
  std::string outcome;
  int exitStatus = 0;
  double seconds = 0;
  std::optional<double> writeRate;
  std::string error;
};
struct stationSummary {
  imageFacts file;
  std::string start, end;
  std::string host, tag;
  int parallel = 0;
  std::vector<unitSummary> units;
  int exitStatus = 0;
  bool countReached = true;  // --count: that many units were handled within --wait
};
std::string summaryJSON(const stationSummary& s);

// Writes atomically: `path` holds the old content or the new one, never part of one.
Status writeReport(const std::string& path, const std::string& json);
// The report can be written there: refused (status 2, before anything runs) when it names the
// image itself (under any spelling, or through a link), a folder, or a place that cannot be
// created.
Status checkReportPath(const std::string& path, const std::string& image);
// The report folder: made when missing; refused when it is a file or cannot be written.
Status checkReportDir(const std::string& dir);

// A JSON string of valid UTF-8 text (other bytes U+FFFD); quotes, backslashes and control
// characters escaped.
std::string jsonText(std::string_view s);

}  // namespace tavo
