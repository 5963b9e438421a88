#pragma once
// What the command line makes of the update's progress records: the stages with their times,
// the bytes of the write stage, its rate and the time left, and the line that shows them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace tavo {

struct stageTime {
  std::string name;  // "search", "connect", "query", "erase", "write", "reboot"
  TimePoint start{};
  TimePoint end{};
};

class progressTracker {
 public:
  // The operator asked for the update at `t` (after the search).
  void started(TimePoint t);
  // One progress record of the worker.
  void record(std::string_view stage, int percent, TimePoint t);
  // The worker's completion (or the end of the run without it).
  void finished(TimePoint t);
  void searched(TimePoint from, TimePoint to);

  std::string stage() const { return stage_; }
  int percent() const { return percent_; }
  uint64_t written() const { return written_; }
  uint64_t total() const { return total_; }
  // Bytes per second of the write stage so far (none before two records of it).
  std::optional<double> rate() const;
  // Time left at that rate.
  std::optional<Duration> left() const;
  const std::vector<stageTime>& stages() const { return stages_; }

  // "[#########.....................]  30% Запись прошивки  314 / 1048 kB  12.3 kB/s  ETA 0:59"
  std::string line() const;

 private:
  void enter(const std::string& name, TimePoint t);

  std::string stage_;
  int percent_ = 0;
  uint64_t written_ = 0, total_ = 0;
  TimePoint writeFrom{}, last{};
  uint64_t writtenAtFrom = 0;
  std::vector<stageTime> stages_;
};

// The stage name a record's text belongs to ("" for none of them).
std::string stageOf(std::string_view text);
// "12.3 kB/s" and "1:05" as the progress line shows them.
std::string rateText(double bytesPerSecond);
std::string clockText(Duration d);

}  // namespace tavo
