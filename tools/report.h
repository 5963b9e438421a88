#pragma once
// The run report of `tavo-ota update --report FILE.json`: one JSON object with what was sent,
// to whom, how each stage went and how the run ended. Written to a temporary file beside the
// target and renamed into place, so a reader never sees half a report.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "progress.h"

namespace tavo {

struct runReport {
  std::string file;  // the path as given
  uint64_t size = 0;
  std::string sha256;  // lower-case hex
  uint32_t rebootChecksum = 0;
  // The target (empty when none was chosen).
  std::string targetName, targetMAC, addressType;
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
  std::vector<stageTime> stages;
  TimePoint origin{};               // stage times count from here
  std::optional<double> writeRate;  // bytes per second of the write stage
  std::string outcome;              // "updated", "not-updated", "failed-after-erase"
  int exitStatus = 0;
  std::string error;  // "" when none
  bool flashTouched = false;
  bool alarm = false;            // the preflight watchdog fired
  std::vector<std::string> log;  // the event log, line by line, stamps included
};

std::string reportJSON(const runReport& r);
// Writes atomically: `path` holds the old report or the new one, never part of one.
Status writeReport(const std::string& path, const runReport& r);

}  // namespace tavo
