#pragma once
// The OTA preflight watchdog's record: while the preparation runs, a stall of `limit` without
// progress fires the alarm; once erasing was permitted it can no longer fire. Leaving the armed
// state happens exactly once, so an erase never follows an alarm and no alarm follows an erase.
// Times are passed in, so that the caller's clock decides.

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "base/clock.h"

namespace tavo {

inline constexpr uint8_t guardArmed = 0;    // preparation running; progress moves last
inline constexpr uint8_t guardAllowed = 1;  // erasing permitted; progress is ignored
inline constexpr uint8_t guardExpired = 2;  // the alarm fired; erasing and new attempts are refused
inline constexpr uint8_t guardStopped = 3;  // the worker ended while still armed

inline constexpr Duration guardLimit = 35s;
inline constexpr const char* guardInitialStage = "Инициализация OTA";

struct connectGuard {
  std::mutex mu;
  TimePoint last{};
  std::string stage = guardInitialStage;
  Duration limit = guardLimit;
  uint8_t state = guardArmed;

  // Progress: moves last and stage while armed and within the limit.
  void touch(TimePoint now, const std::string& s);
  // Fires the alarm once the limit has passed without progress: (stage of the last progress, true).
  std::pair<std::string, bool> expire(TimePoint now);
  // Permission to erase: granted once, only while armed and within the limit.
  bool allowed(TimePoint now);
  // The alarm has fired.
  bool stopped();
  // Erasing was permitted: from then on the flash may be changing.
  bool permitted();
  void stop();
  // The run is being interrupted: while armed, erasing is refused from now on (as after stop()).
  // True when the flash is untouched for good (erasing was never permitted).
  bool interrupt();
};

}  // namespace tavo
