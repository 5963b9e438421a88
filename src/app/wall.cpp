#include "app/wall.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <optional>

#include <cstdio>

namespace tavo {

namespace {

struct pin {
  TimePoint t;
  civilTime at;
};
std::mutex pinMu;
std::optional<pin> pinned;

using seconds = std::chrono::seconds;

std::chrono::sys_seconds asSeconds(const civilTime& c) {
  using namespace std::chrono;
  sys_days d = year_month_day{year{c.year}, month{unsigned(c.month)}, day{unsigned(c.day)}};
  return d + hours{c.hour} + minutes{c.minute} + seconds{c.second};
}

civilTime fromSeconds(std::chrono::sys_seconds s) {
  using namespace std::chrono;
  auto d = floor<days>(s);
  year_month_day ymd{d};
  hh_mm_ss hms{s - d};
  return {int(ymd.year()),          int(unsigned(ymd.month())), int(unsigned(ymd.day())),
          int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count())};
}

// The computer's local time of a point of its own clock, and its milliseconds past that second.
std::pair<civilTime, int> computerTime(std::chrono::system_clock::time_point at) {
  const auto wall = std::chrono::floor<std::chrono::milliseconds>(at);
  const auto whole = std::chrono::floor<seconds>(wall);
  std::time_t tt = std::chrono::system_clock::to_time_t(whole);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &tt);
#else
  localtime_r(&tt, &tm);
#endif
  return {{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec},
          int((wall - whole).count())};
}

// The local time of t, and its milliseconds past that second.
std::pair<civilTime, int> localTimeAndMillis(TimePoint t) {
  using std::chrono::milliseconds;
  {
    std::lock_guard lk(pinMu);
    if (pinned) {
      const auto offset = std::chrono::floor<milliseconds>(t - pinned->t);
      const auto whole = std::chrono::floor<seconds>(offset);
      return {fromSeconds(asSeconds(pinned->at) + whole), int((offset - whole).count())};
    }
  }
  return computerTime(std::chrono::system_clock::now() +
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(t - clock().now()));
}

std::string withMillis(const civilTime& c, int millis) {
  std::string iso = isoTime(c, utcOffsetMinutes());
  char ms[8];
  std::snprintf(ms, sizeof ms, ".%03d", millis % 1000);
  return iso.insert(19, ms);
}

}  // namespace

civilTime localTime(TimePoint t) { return localTimeAndMillis(t).first; }

void pinWallClock(TimePoint t, civilTime at) {
  std::lock_guard lk(pinMu);
  pinned = pin{t, at};
}

void unpinWallClock() {
  std::lock_guard lk(pinMu);
  pinned.reset();
}

std::string hhmmss(const civilTime& c) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d:%02d:%02d", c.hour % 100, c.minute % 100, c.second % 100);
  return b;
}

std::string isoTime(const civilTime& c, int offset) {
  char b[40];
  const int a = offset < 0 ? -offset : offset;
  std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", c.year % 10000, c.month % 100, c.day % 100,
                c.hour % 100, c.minute % 100, c.second % 100, offset < 0 ? '-' : '+', a / 60 % 100, a % 60);
  return b;
}

int utcOffsetMinutes() {
  const std::time_t now = std::time(nullptr);
  std::tm local{}, utc{};
#ifdef _WIN32
  localtime_s(&local, &now);
  gmtime_s(&utc, &now);
#else
  localtime_r(&now, &local);
  gmtime_r(&now, &utc);
#endif
  const auto civil = [](const std::tm& t) {
    return civilTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  };
  return int(std::chrono::duration_cast<std::chrono::minutes>(asSeconds(civil(local)) - asSeconds(civil(utc))).count());
}

std::string isoLocalTime(TimePoint t) { return isoTime(localTime(t), utcOffsetMinutes()); }

std::string isoLocalTimeMillis(TimePoint t) {
  const auto [c, millis] = localTimeAndMillis(t);
  return withMillis(c, millis);
}

std::string isoComputerTimeMillis() {
  const auto [c, millis] = computerTime(std::chrono::system_clock::now());
  return withMillis(c, millis);
}

std::string dateTimeName(const civilTime& c) {
  char b[32];
  std::snprintf(b, sizeof b, "%04d%02d%02d_%02d%02d%02d", c.year % 10000, c.month % 100, c.day % 100, c.hour % 100,
                c.minute % 100, c.second % 100);
  return b;
}

}  // namespace tavo
