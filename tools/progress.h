#pragma once
// What the command line makes of the update's progress: the stages with their times, the bytes of
// the write stage, its rate and the time left, and the line that shows them. It takes the
// worker's typed progress; it reads no text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "ota/progress.h"

namespace tavo {

struct stageTime {
  std::string name;  // "search", "connect", "query", "erase", "write", "resume", "reboot"
  TimePoint start{};
  TimePoint end{};
};

// The name a stage is recorded under.
std::string_view stageName(updateStage s);

class progressTracker {
 public:
  // One progress record of the worker.
  void record(const otaProgress& p, TimePoint t);
  // The worker's completion (or the end of the run without it).
  void finished(TimePoint t);
  void searched(TimePoint from, TimePoint to);

  bool any() const { return seen_; }
  const otaProgress& last() const { return last_; }
  uint64_t written() const { return last_.stage == updateStage::write ? written_ : 0; }
  uint64_t total() const { return total_; }
  // Where the writes stood at their last record (image bytes answered), whatever came after.
  uint64_t position() const { return written_; }
  // Bytes per second of the writing so far: its bytes over the time spent writing them, what a
  // resumption spent reconnecting left out (none before two records of it).
  std::optional<double> rate() const;
  // Time left at that rate.
  std::optional<Duration> left() const;
  const std::vector<stageTime>& stages() const { return stages_; }

  // "[#########.....................]  30% Запись прошивки  314 / 1048 kB  12.3 kB/s  ETA 0:59",
  // fitted to `columns` (0: as long as it is): the bar shrinks first, then goes; the percent, the
  // stage, the rate and the time left stay while they fit.
  std::string line(size_t columns = 0) const;

 private:
  void enter(std::string_view name, TimePoint t);

  bool seen_ = false;
  otaProgress last_;
  uint64_t written_ = 0, total_ = 0;
  // The writing's spans: bytes and time between consecutive records of the write stage.
  bool writing_ = false;
  TimePoint spanFrom_{};
  uint64_t spanBytesFrom_ = 0;
  uint64_t bytes_ = 0;
  Duration spent_{};
  std::vector<stageTime> stages_;
};

// "12.3 kB/s" and "1:05" as the progress line shows them.
std::string rateText(double bytesPerSecond);
std::string clockText(Duration d);

}  // namespace tavo
