#include "report.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/format.h"
#include "base/overloaded.h"
#include "base/reason.h"
#include "tavo_version.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

fs::path pathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// The length of the valid UTF-8 sequence at s[i], or 0 when there is none.
size_t utf8Sequence(std::string_view s, size_t i) {
  const auto c = [&](size_t k) { return i + k < s.size() ? uint8_t(s[i + k]) : uint8_t(0); };
  const auto cont = [&](size_t k) { return (c(k) & 0xC0) == 0x80; };
  const uint8_t b = c(0);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (b == 0xE0 && c(1) < 0xA0) return 0;  // overlong
    if (b == 0xED && c(1) > 0x9F) return 0;  // a surrogate
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (b == 0xF0 && c(1) < 0x90) return 0;  // overlong
    if (b == 0xF4 && c(1) > 0x8F) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

std::string number(double v) { return fmt("%.3f", v); }
double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }
std::string orNull(const std::string& s) { return s.empty() ? std::string("null") : jsonText(s); }

std::string imageJSON(const imageFacts& f) {
  return "{\"path\": " + jsonText(f.path) + ", \"absolutePath\": " + jsonText(f.absolutePath) +
         fmt(", \"size\": %d", f.size) + ", \"sha256\": " + jsonText(f.sha256) +
         ", \"rebootChecksum\": " + jsonText(fmt("0x%08X", f.rebootChecksum)) + "}";
}

}  // namespace

void noteFact(runReport& r, const updateFact& f) {
  std::visit(overloaded{
                 [&](const linkMTU& m) {
                   r.mtu = m.mtu;
                   r.payload = m.payload;
                 },
                 [&](const linkParameters& p) {
                   if (!p.phyError.empty()) return;
                   r.connection = runReport::connectionParameters{.intervalMs = p.intervalMs,
                                                                  .latency = p.latency,
                                                                  .timeoutMs = p.timeoutMs,
                                                                  .phy = p.phyTx + " / " + p.phyRx};
                 },
                 [&](const linkName& n) { r.linkName = n.name; },
                 [](const auto&) {},
             },
             f);
}

std::string jsonText(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8Sequence(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
      continue;
    }
    const unsigned char c = uint8_t(s[i]);
    if (n > 1) {
      out.append(s.substr(i, n));
    } else {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7F) out += fmt("\\u%04X", unsigned(c));
          else out += char(c);
      }
    }
    i += n;
  }
  return out + "\"";
}

// The fields a unit's report and a station's summary open with.
std::string headJSON(const std::string& runID, const imageFacts& file, const std::string& start, const std::string& end,
                     const std::string& host, const std::string& tag) {
  std::string o = "{\n";
  o += "  \"tool\": \"tavo-ota\",\n";
  o += "  \"version\": " + jsonText(TAVO_VERSION) + ",\n";
  o += "  \"run\": " + orNull(runID) + ",\n";
  o += "  \"file\": " + imageJSON(file) + ",\n";
  o += "  \"start\": " + orNull(start) + ",\n";
  o += "  \"end\": " + orNull(end) + ",\n";
  o += "  \"host\": " + orNull(host) + ",\n";
  o += "  \"tag\": " + orNull(tag) + ",\n";
  return o;
}

std::string reportJSON(const runReport& r) {
  std::string o = headJSON(r.runID, r.file, r.start, r.end, r.host, r.tag);
  o += "  \"target\": ";
  if (r.targetMAC.empty()) o += "null,\n";
  else
    o += "{\"name\": " + orNull(r.targetName) + ", \"mac\": " + jsonText(r.targetMAC) +
         ", \"addressType\": " + jsonText(r.addressType) + "},\n";
  o += "  \"link\": ";
  if (r.mtu == 0) o += "null,\n";
  else o += fmt("{\"mtu\": %d, \"payload\": %d},\n", r.mtu, r.payload);
  o += "  \"connection\": ";
  if (!r.connection) o += "null,\n";
  else
    o += fmt("{\"intervalMs\": %.2f, \"latency\": %d, \"timeoutMs\": %d, \"phy\": ", r.connection->intervalMs,
             r.connection->latency, r.connection->timeoutMs) +
         jsonText(r.connection->phy) + "},\n";
  o += fmt("  \"attempts\": %d,\n", r.attempts);
  o += fmt("  \"linkLosses\": %d,\n", r.linkLosses);
  o += fmt("  \"resumes\": %d,\n", r.resumes);
  o += "  \"stages\": [";
  for (size_t i = 0; i < r.stages.size(); ++i) {
    const stageTime& s = r.stages[i];
    o += std::string(i ? ",\n             " : "") + "{\"stage\": " + jsonText(s.name) +
         ", \"start\": " + number(seconds(s.start - r.origin)) + ", \"seconds\": " + number(seconds(s.end - s.start)) +
         "}";
  }
  o += "],\n";
  o += "  \"writeBytesPerSecond\": " + (r.writeRate ? number(*r.writeRate) : std::string("null")) + ",\n";
  o += "  \"outcome\": " + jsonText(r.outcome) + ",\n";
  o += fmt("  \"exitStatus\": %d,\n", r.exitStatus);
  o += "  \"error\": " + orNull(r.error) + ",\n";
  o += "  \"errc\": " + (r.code ? jsonText(errcName(*r.code)) : std::string("null")) + ",\n";
  o += fmt("  \"try\": %d,\n", r.tryNo);
  o += "  \"written\": " + orNull(r.written) + ",\n";
  o += fmt("  \"bytesWritten\": %d,\n", r.bytesWritten);
  o += "  \"evidence\": " + orNull(r.evidence) + ",\n";
  o += fmt("  \"flashTouched\": %t,\n", r.flashTouched);
  o += fmt("  \"watchdogAlarm\": %t,\n", r.alarm);
  o += fmt("  \"interrupted\": %t,\n", r.interrupted);
  o += "  \"rebootConfirmed\": " +
       (r.rebootConfirmed ? std::string(*r.rebootConfirmed ? "true" : "false") : std::string("null")) + ",\n";
  o += fmt("  \"cleanupHung\": %t,\n", r.cleanupHung);
  o += "  \"leaks\": " + (r.leaks ? jsonText(*r.leaks) : std::string("null")) + ",\n";
  o += "  \"log\": [";
  for (size_t i = 0; i < r.log.size(); ++i) o += std::string(i ? ",\n          " : "\n          ") + jsonText(r.log[i]);
  o += "]\n}\n";
  return o;
}

std::string summaryJSON(const stationSummary& s) {
  std::string o = headJSON(s.runID, s.file, s.start, s.end, s.host, s.tag);
  o += fmt("  \"parallel\": %d,\n", s.parallel);
  if (s.countReached) o += fmt("  \"countReached\": %t,\n", *s.countReached);
  o += fmt("  \"complete\": %t,\n", s.complete);
  o += "  \"exitStatus\": " + (s.exitStatus ? fmt("%d", *s.exitStatus) : std::string("null")) + ",\n";
  o += fmt("  \"interrupted\": %t,\n", s.interrupted);
  o += "  \"leaks\": " + (s.complete ? jsonText(s.leaks) : std::string("null")) + ",\n";
  o += "  \"units\": [";
  for (size_t i = 0; i < s.units.size(); ++i) {
    const runReport& u = *s.units[i];
    const double secs = seconds(u.endedAt - u.origin);
    const std::string reboot =
        u.rebootConfirmed ? std::string(*u.rebootConfirmed ? "true" : "false") : std::string("null");
    o += std::string(i ? ",\n            " : "\n            ") + "{\"mac\": " + jsonText(u.targetMAC) +
         ", \"name\": " + orNull(u.targetName) + ", \"outcome\": " + jsonText(u.outcome) +
         fmt(", \"exitStatus\": %d", u.exitStatus) + ", \"seconds\": " + number(secs) +
         ", \"writeBytesPerSecond\": " + (u.writeRate ? number(*u.writeRate) : std::string("null")) +
         fmt(", \"flashTouched\": %t", u.flashTouched) + ", \"rebootConfirmed\": " + reboot +
         fmt(", \"linkLosses\": %d, \"resumes\": %d", u.linkLosses, u.resumes) +
         fmt(", \"interrupted\": %t, \"watchdogAlarm\": %t, \"cleanupHung\": %t", u.interrupted, u.alarm,
             u.cleanupHung) +
         ", \"error\": " + orNull(u.error) +
         ", \"errc\": " + (u.code ? jsonText(errcName(*u.code)) : std::string("null")) +
         fmt(", \"try\": %d, \"bytesWritten\": %d", u.tryNo, u.bytesWritten) + ", \"evidence\": " + orNull(u.evidence) +
         ", \"report\": " + jsonText(unitReportName(u.targetMAC, u.tryNo)) + "}";
  }
  o += "]\n}\n";
  return o;
}

std::string newRunID() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &t);
#else
  gmtime_r(&t, &utc);
#endif
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::random_device random;
  return fmt("%s-%08x", stamp, uint32_t(random()));
}

std::string unitReportName(const std::string& mac, int tryNo) {
  std::string name = mac;
  std::replace(name.begin(), name.end(), ':', '-');
  return name + (tryNo > 1 ? fmt(".try%d", tryNo) : std::string()) + ".json";
}

namespace {

// In words of no code page (base/reason.h).
std::string reasonOf(const std::error_code& ec) { return reasonText(ec); }
std::string reasonOfErrno() { return std::strerror(errno); }

// A name for a temporary file in `folder`, short (a report's own legal name stays legal), random
// (no one else's file is ever touched).
fs::path temporaryIn(const fs::path& folder) {
  std::random_device random;
  return folder / fmt(".tavo-%08x%08x.partial", uint32_t(random()), uint32_t(random()));
}

// Writes all of `text` to a file opened by `open`; a short write says why.
Status writeAll(std::ofstream& f, const std::string& text, const std::string& path) {
  if (!f) return failf(errc::io, "cannot write %s: %s", path, reasonOfErrno());
  f.write(text.data(), std::streamsize(text.size()));
  f.flush();
  if (!f) return failf(errc::io, "cannot write %s: %s", path, errno ? reasonOfErrno() : std::string("write failed"));
  f.close();
  if (!f) return failf(errc::io, "cannot write %s: %s", path, errno ? reasonOfErrno() : std::string("close failed"));
  return ok();
}

}  // namespace

Status writeReport(const reportPlace& place, const std::string& text) {
  const fs::path target = pathOf(place.path);
  if (place.through) {
    // A FIFO or a device: its reader gets the report; nothing replaces it.
    errno = 0;
    std::ofstream f(target, std::ios::binary);
    return writeAll(f, text, place.path);
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const fs::path temp = temporaryIn(folder);
  {
    errno = 0;
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (Status w = writeAll(f, text, place.path); !w) {
      std::error_code ec;
      fs::remove(temp, ec);
      return w;
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    const std::string why = reasonOf(ec);
    fs::remove(temp, ec);
    return failf(errc::io, "cannot write %s: %s", place.path, why);
  }
  return ok();
}

Result<reportPlace> checkReportPath(const std::string& path, const std::string& image, bool overwrite) {
  const fs::path report = pathOf(path), bin = pathOf(image);
  std::error_code ec;
  if (fs::equivalent(report, bin, ec) || fs::weakly_canonical(report, ec) == fs::weakly_canonical(bin, ec))
    return failf(errc::invalidInput, "--report %s names the firmware image", path);
  const fs::file_status own = fs::symlink_status(report, ec);
  const fs::file_status st = fs::status(report, ec);
  const bool reader = fs::is_fifo(st) || fs::is_character_file(st);
  if (fs::is_directory(st)) return failf(errc::invalidInput, "--report %s is a folder", path);
  if (fs::is_symlink(own) && !reader)
    return failf(errc::invalidInput, "--report %s is a symbolic link: name the file itself", path);
  if (reader) return reportPlace{path, true};
  if (fs::exists(st) && !fs::is_regular_file(st))
    return failf(errc::invalidInput, "--report %s is no regular file", path);
  if (fs::is_regular_file(st) && !overwrite)
    return failf(errc::invalidInput,
                 "--report %s exists: another run's record is kept (--overwrite replaces it, or name another file)",
                 path);
  // A probe of the place the report goes: a temporary file of its own beside it.
  const fs::path folder = report.has_parent_path() ? report.parent_path() : fs::path(".");
  const fs::path probe = temporaryIn(folder);
  {
    errno = 0;
    std::ofstream f(probe, std::ios::binary | std::ios::trunc);
    if (!f) return failf(errc::io, "--report %s cannot be written: %s", path, reasonOfErrno());
  }
  fs::remove(probe, ec);
  return reportPlace{path, false};
}

Result<std::string> openRunFolder(const std::string& dir, const std::string& runID) {
  const fs::path p = pathOf(dir);
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec && !fs::is_directory(p)) return failf(errc::io, "--report-dir %s cannot be made: %s", dir, reasonOf(ec));
  if (!fs::is_directory(p, ec)) return failf(errc::invalidInput, "--report-dir %s is no folder", dir);
  const fs::path run = p / runID;
  if (!fs::create_directory(run, ec)) {
    if (ec) return failf(errc::io, "--report-dir %s cannot be written: %s", dir, reasonOf(ec));
    return failf(errc::io, "--report-dir %s already holds a run %s", dir, runID);
  }
  const std::u8string u8 = run.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace tavo
