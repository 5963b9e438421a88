#pragma once
// Local date and time for a point of tavo::clock(): the stamps of the log and the default name of
// a saved log. A test (or a simulated run) pins the wall clock to its own clock.

#include <string>

#include "base/clock.h"

namespace tavo {

struct civilTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  friend bool operator==(const civilTime&, const civilTime&) = default;
};

civilTime localTime(TimePoint t);
// From now on, clock time `t` is local time `at`, and other times follow the clock.
void pinWallClock(TimePoint t, civilTime at);
// Back to the computer's own local time.
void unpinWallClock();
// The wall clock follows the run's clock for as long as it lives: pinned to the local time of
// now, back to the computer's own at its end.
struct wallClockPin {
  wallClockPin() { pinWallClock(clock().now(), localTime(clock().now())); }
  ~wallClockPin() { unpinWallClock(); }
  wallClockPin(const wallClockPin&) = delete;
  wallClockPin& operator=(const wallClockPin&) = delete;
};

std::string hhmmss(const civilTime& c);        // 09:05:07
std::string dateTimeName(const civilTime& c);  // 20251225_140309
// ISO 8601 with the offset from UTC: 2025-12-25T14:03:09+03:00.
std::string isoTime(const civilTime& c, int utcOffsetMinutes);
// The computer's offset of local time from UTC now, in minutes.
int utcOffsetMinutes();
// The local time of t in ISO 8601 with the computer's offset.
std::string isoLocalTime(TimePoint t);
// The same with milliseconds: 2025-12-25T14:03:09.250+03:00.
std::string isoLocalTimeMillis(TimePoint t);
// The computer's own local time now, with milliseconds, whatever clock a run is pinned to: when a
// record was written, in the order records are written.
std::string isoComputerTimeMillis();

}  // namespace tavo
